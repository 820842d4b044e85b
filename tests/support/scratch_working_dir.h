#pragma once
// A fresh temporary directory made the process's working directory while in scope, for the
// settings files the device looks up by relative path. The previous working directory is
// restored and the directory removed afterwards.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace testsupport {

class ScratchWorkingDir {
public:
    ScratchWorkingDir() : previous_(std::filesystem::current_path())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "korva_f_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed for " + pattern);
        }
        root_ = pattern;
        std::filesystem::current_path(root_);
    }
    ~ScratchWorkingDir()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchWorkingDir(const ScratchWorkingDir&) = delete;
    ScratchWorkingDir& operator=(const ScratchWorkingDir&) = delete;

    // Writes a file at a path relative to the directory, making its folders.
    void write(const std::string& path, const std::string& text) const
    {
        const std::filesystem::path full = root_ / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            throw std::runtime_error("cannot write " + full.string());
        }
    }
    void makeDirectory(const std::string& path) const
    {
        std::filesystem::create_directories(root_ / path);
    }
    void remove(const std::string& path) const { std::filesystem::remove_all(root_ / path); }

private:
    std::filesystem::path previous_;
    std::filesystem::path root_;
};

}  // namespace testsupport
