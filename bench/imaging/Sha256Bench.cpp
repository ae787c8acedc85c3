// SHA-256 over 64 MB through the block function beside QCryptographicHash (target: within 2×).
#include "imaging/Sha256.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <benchmark/benchmark.h>

#include <array>
#include <random>

namespace {

// 67,108,864 bytes, exactly 1,048,576 blocks of 64. The block loop below relies on this being a
// multiple of 64, as it handles no partial block.
constexpr std::size_t kBytes = std::size_t{64} << 20;

const QByteArray& message64Mb() {
    static const QByteArray bytes = [] {
        QByteArray data(static_cast<qsizetype>(kBytes), '\0');
        // The fixed seed gives the same message in every run; the cast keeps the low 8 bits of
        // each number.
        std::mt19937 random(1);
        for (char& byte : data) {
            byte = static_cast<char>(random());
        }
        return data;
    }();
    return bytes;
}

void BM_Sha256Transform64Mb(benchmark::State& state) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(message64Mb().constData());
    for (auto _ : state) {
        // SHA-256's initial state, set again in each iteration so that every pass starts alike.
        // The blocks then chain through these words.
        std::array<std::uint32_t, 8> words = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        for (std::size_t offset = 0; offset < kBytes; offset += 64) {
            // Only the message blocks are fed, without SHA-256's closing padding block, so the
            // words are not the message's digest. The Qt benchmark's full hash covers one block
            // more, which is negligible among a million.
            lumivant::sha256Transform(words, std::span<const std::uint8_t, 64>(bytes + offset, 64));
        }
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void BM_QCryptographicHashSha256_64Mb(benchmark::State& state) {
    const QByteArray& message = message64Mb();
    for (auto _ : state) {
        QByteArray digest = QCryptographicHash::hash(message, QCryptographicHash::Sha256);
        benchmark::DoNotOptimize(digest.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

} // namespace

BENCHMARK(BM_Sha256Transform64Mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QCryptographicHashSha256_64Mb)->Unit(benchmark::kMillisecond);
