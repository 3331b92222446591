// What a program or the writer leaves where it writes a file by path: the same table of cases
// for both (an existing file's mode, owner and group, hard and symbolic links, an empty path).
#pragma once

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_support
{

// `write(path)` writes a WAV file of `size` bytes at path and says whether it succeeded.
inline void expect_outputs_replaced_faithfully(const std::function<bool(const std::string&)>& write,
                                               std::size_t size)
{
    const mode_t mask = umask(0);
    umask(mask);
    const auto mode_of = [](const std::string& p) {
        struct stat st {
        };
        EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    };

    // An existing file keeps its permissions, whatever they are.
    for (const mode_t mode : {0600, 0640, 0664, 0604, 0755}) {
        scratch_dir dir;
        const std::string path = dir.path("out.wav").string();
        write_text(path, "KEEPME\n");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(write(path)) << std::oct << mode;
        EXPECT_EQ(read_bytes(path).size(), size) << std::oct << mode;
        EXPECT_EQ(mode_of(path), mode) << std::oct << mode;
    }

    scratch_dir dir;
    const std::string file = dir.path("out.wav").string();
    // A new file: 0666 under the umask.
    ASSERT_TRUE(write(file));
    EXPECT_EQ(mode_of(file), 0666 & ~mask);

    // Owner and group, where this process may give them (as root).
    if (geteuid() == 0) {
        ASSERT_EQ(chown(file.c_str(), 4321, 4322), 0);
        ASSERT_EQ(chmod(file.c_str(), 0640), 0);
        ASSERT_TRUE(write(file));
        struct stat st {
        };
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }

    // A file with another hard link is replaced under this name; the other keeps the old bytes.
    const std::string other = dir.path("other.wav").string();
    write_text(file, "KEEPME\n");
    std::filesystem::create_hard_link(file, other);
    ASSERT_TRUE(write(file));
    EXPECT_EQ(read_bytes(file).size(), size);
    EXPECT_EQ(read_text(other), "KEEPME\n");

    // A symbolic link stays a link, whether its target exists or not; a dangling one's target is
    // made, relative to the link's folder, through a chain of links too.
    std::filesystem::create_directory(dir.path("sub"));
    const std::string link = dir.path("sub/link.wav").string();
    const std::string chain = dir.path("chain.wav").string();
    std::filesystem::create_symlink("../target.wav", link);
    std::filesystem::create_symlink("sub/link.wav", chain);
    ASSERT_TRUE(write(chain));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_symlink(chain));
    EXPECT_EQ(read_bytes(dir.path("target.wav")).size(), size);
    EXPECT_EQ(mode_of(dir.path("target.wav").string()), 0666 & ~mask);
    ASSERT_EQ(chmod(dir.path("target.wav").c_str(), 0600), 0);
    ASSERT_TRUE(write(link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(mode_of(link), 0600u);

    // Nothing is left beside the outputs.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path(".")))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"chain.wav", "link.wav", "other.wav", "out.wav",
                                               "sub", "target.wav"}));

    // An empty path names nothing: refused, and no file appears in the working folder.
    const auto working_folder = [] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("."))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = working_folder();
    EXPECT_FALSE(write(""));
    EXPECT_EQ(working_folder(), before);
}

} // namespace testing_support
