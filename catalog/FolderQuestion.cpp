/*
 * Words the question whether a folder's images are those of a folder now gone, and fingerprints
 * that question. alikeFactsOf gathers the facts from a match, alikeCaseOf reduces them to one
 * AlikeCase, and alikeFolderQuestion puts the case it is given into a sentence. alikeMark hashes
 * the question together with the listed files, so an unchanged question and listing give an equal
 * mark.
 */
#include "catalog/FolderQuestion.h"

#include <algorithm>

namespace lumivant {

AlikeCase alikeCaseOf(const AlikeFacts& facts) {
    // Its own files, found here, tell the folder itself whatever else is known.
    if (facts.ownFiles > 0) return AlikeCase::halfDeleted;
    switch (facts.goneDisk) {
    case GoneDisk::unknown:
        return AlikeCase::unknown;
    case GoneDisk::away:
        return AlikeCase::diskAway;
    case GoneDisk::present:
        // sameDisk counts only here: with the gone folder's disk present, a match on that disk is
        // read as copies, one on another disk as moved.
        return facts.sameDisk ? AlikeCase::copied : AlikeCase::moved;
    }
    return AlikeCase::unknown;
}

namespace {

// Whether the disk is there, told by the nearest folder above the gone one (presenceOf).
GoneDisk goneDiskOf(const std::string& goneFolder, std::uint64_t recordedDevice) {
    // Without a recorded device there is nothing to compare the disk with, so presenceOf is not
    // asked.
    if (recordedDevice == 0) return GoneDisk::unknown;
    // Every other answer of presenceOf counts as the disk being present.
    return presenceOf(goneFolder, recordedDevice) == FolderPresence::goneOnOtherDisk ? GoneDisk::away
                                                                                    : GoneDisk::present;
}

std::string reasonWords(AlikeCase reason) {
    switch (reason) {
    case AlikeCase::halfDeleted:
        return "renamed or moved, with some of its files deleted";
    case AlikeCase::copied:
        return "these are copies of its files, and it was renamed or deleted since";
    case AlikeCase::moved:
        return "moved or copied here from another disk";
    case AlikeCase::diskAway:
        return "its disk is away";
    case AlikeCase::unknown:
        break;
    }
    return "moved, or its disk is away";
}

// FNV-1a, 64 bits: the same text gives the same mark in every run and build.
class Mark {
public:
    void add(const std::string& text) {
        for (const unsigned char c : text) step(c);
        step(0); // "ab" + "c" is not "a" + "bc"
    }
    // Numbers are hashed as decimal text with the same closing zero, so 1 then 23 differs from 12
    // then 3.
    void add(std::int64_t number) { add(std::to_string(number)); }
    std::string text() const {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex(16, '0');
        // Fills from the right, lowest four bits first: i = 0 writes position 15, i = 15 position
        // 0. A small hash keeps its leading zeros, so the text is 16 digits long.
        for (int i = 0; i < 16; ++i) hex[static_cast<std::size_t>(15 - i)] = kDigits[(hash_ >> (4 * i)) & 0xf];
        return hex;
    }

private:
    void step(unsigned char c) {
        hash_ ^= c;
        hash_ *= 0x100000001b3ULL;
    }
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

} // namespace

AlikeFacts alikeFactsOf(const MovedFolderMatch& match, std::uint64_t listedDevice) {
    // The zero check keeps two unknown devices, both 0, from passing as the same disk.
    return {.ownFiles = match.ownFiles,
            .goneDisk = goneDiskOf(match.folder, match.recordedDevice),
            .sameDisk = match.recordedDevice != 0 && match.recordedDevice == listedDevice};
}

std::string alikeFolderQuestion(const AlikeQuestion& q) {
    const bool own = q.reason == AlikeCase::halfDeleted;
    return "The images in " + q.folder + (own ? " are some of those of " : " look like those of ") + q.goneFolder +
           ", which is not there now (" + reasonWords(q.reason) + "): " + std::to_string(q.images) +
           (q.images == 1 ? " of its images holds" : " of its images hold") + " ratings or edits";
}

std::string carriedWorkNotice(const std::string& goneFolder, const std::string& folder, int keptHere) {
    std::string notice = "The ratings and edits of " + goneFolder + " were carried to " + folder;
    if (keptHere > 0) {
        notice += keptHere == 1 ? "; 1 image there kept its own" : "; " + std::to_string(keptHere) + " images there kept their own";
    }
    return notice;
}

std::string folderBackNotice(const std::string& goneFolder) {
    return "The folder " + goneFolder + " is there again: its ratings and edits stay with it";
}

std::string alikeMark(const AlikeQuestion& question, const std::vector<FileTrace>& listed) {
    std::vector<const FileTrace*> files;
    files.reserve(listed.size());
    for (const FileTrace& file : listed) files.push_back(&file);
    // Sorting by name keeps the order of the listing out of the mark; pointers are sorted because
    // the caller's vector is const.
    std::sort(files.begin(), files.end(), [](const FileTrace* a, const FileTrace* b) { return a->name < b->name; });
    Mark mark;
    mark.add(question.goneFolder);
    mark.add(question.images);
    // The enum's number is hashed, so reordering AlikeCase would change the marks of unchanged
    // questions.
    mark.add(static_cast<std::int64_t>(question.reason));
    for (const FileTrace* file : files) {
        mark.add(file->name);
        mark.add(file->size);
        mark.add(file->modifiedAt);
    }
    return mark.text();
}

} // namespace lumivant
