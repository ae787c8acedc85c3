#pragma once
// A folder nothing can be written in, for any user (root too), while the object lives: the folder
// is moved away and a file takes its name, so that files open in it go on as they were (an open
// database) while every new file there fails ("Not a directory"). Put back at the end, or earlier.
#include <filesystem>
#include <fstream>
#include <string>

namespace lumivant::test {

class UnwritableFolder {
public:
    explicit UnwritableFolder(std::filesystem::path folder)
        : folder_(std::move(folder)), away_(folder_.string() + "-away") {
        std::filesystem::rename(folder_, away_);
        std::ofstream(folder_) << "";
    }
    ~UnwritableFolder() { putBack(); }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    void putBack() {
        if (std::filesystem::is_regular_file(folder_)) {
            std::filesystem::remove(folder_);
            std::filesystem::rename(away_, folder_);
        }
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path away_;
};

} // namespace lumivant::test
