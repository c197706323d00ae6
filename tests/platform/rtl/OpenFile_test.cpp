// Every reader opens outside files through OpenRegularFile (FileStream, readFileBytes): a FIFO,
// a device or a folder named as the file is refused at once, a regular file opens as before.
#include "platform/rtl/OpenFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ChildProcess.h"
#include "platform/rtl/Stream.h"

using namespace korb;
namespace fs = std::filesystem;

namespace {

// What `call` returns (or the kind and message of what it raises), in a child that the alarm
// ends after `seconds`: an open or read that waits fails the case instead of hanging the test.
std::string withinSeconds(unsigned seconds, const std::function<std::string()>& call) {
    const test::ChildOutcome out = test::runInChild([&] {
        ::alarm(seconds);
        try {
            return call();
        } catch (const ENotAFile& e) {
            return std::string("ENotAFile: ") + e.what();
        } catch (const std::exception& e) {
            return std::string("other: ") + e.what();
        }
    });
    return out.exited ? out.output : "still waiting";
}

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("korb_openfile_" + std::to_string(::getpid()));
    TempDir() { fs::remove_all(path); fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(OpenRegularFile, RefusesWhatIsNotARegularFileAtOnce) {
    TempDir dir;
    const std::string fifo = (dir.path / "fifo.csv").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = (dir.path / "folder.csv").string();
    fs::create_directories(folder);
    const std::string regular = (dir.path / "data.csv").string();
    std::ofstream(regular, std::ios::binary) << "a,b\n1,2\n";
    const std::string link = (dir.path / "link.csv").string();
    fs::create_symlink(regular, link);
    const std::string missing = (dir.path / "missing.csv").string();

    const auto readAll = [](const std::string& p) {
        const std::vector<uint8_t> b = readFileBytes(p);
        return std::string(b.begin(), b.end());
    };
    const auto readWrite = [](const std::string& p) {
        FileStream f(p, FileStream::Mode::OpenReadWrite);
        return std::to_string(f.size()) + " bytes";
    };
    const auto descriptor = [](const std::string& p) {
        const int fd = OpenRegularFile(p, O_RDONLY);
        const int flags = ::fcntl(fd, F_GETFL);
        ::close(fd);
        return std::string(flags & O_NONBLOCK ? "non-blocking" : "blocking");
    };
    struct Case {
        const char* name;
        std::string path;
        std::function<std::string(const std::string&)> open;
        std::string want;
    };
    const Case cases[] = {
        {"fifo read whole", fifo, readAll, "ENotAFile: " + NotAFileMessage(fifo)},
        {"fifo read and write", fifo, readWrite, "ENotAFile: " + NotAFileMessage(fifo)},
        {"fifo descriptor", fifo, descriptor, "ENotAFile: " + NotAFileMessage(fifo)},
        {"character device", "/dev/zero", readAll, "ENotAFile: '/dev/zero' is not a file."},
        {"terminal-like device", "/dev/null", readWrite, "ENotAFile: '/dev/null' is not a file."},
        {"folder read", folder, readAll, "ENotAFile: " + NotAFileMessage(folder)},
        {"folder read and write", folder, readWrite, "ENotAFile: " + NotAFileMessage(folder)},
        {"regular file", regular, readAll, "a,b\n1,2\n"},
        {"regular file read and write", regular, readWrite, "8 bytes"},
        {"link to a regular file", link, readAll, "a,b\n1,2\n"},
        {"regular file is blocking once open", regular, descriptor, "blocking"},
        {"missing file", missing, readAll,
         "other: Cannot open file \"" + missing + "\". No such file or directory"},
    };
    for (const Case& c : cases) EXPECT_EQ(withinSeconds(10, [&] { return c.open(c.path); }), c.want) << c.name;
}

// A path's letters outside ASCII reach the user whole: messages are Windows-1252 text, like
// every other text the program shows, and the file system's names are UTF-8.
TEST(OpenRegularFile, MessagesHoldThePathAsTheProgramsText) {
    TempDir dir;
    const std::string folder = (dir.path / "Donn\xC3\xA9" "es").string();  // "Données" in UTF-8
    fs::create_directories(folder);
    const std::string missing = folder + "/r\xC3\xA9sultat.kbf";
    const std::string cp1252Missing = (dir.path / "Donn\xE9" "es").string() + "/r\xE9sultat.kbf";
    try {
        OpenRegularFile(missing, O_RDONLY);
        ADD_FAILURE() << "opened a missing file";
    } catch (const ENotAFile&) {
        ADD_FAILURE() << "a missing file is no 'not a file'";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + cp1252Missing + "\". ", 0), 0u)
            << e.what();
    }
    try {
        OpenRegularFile(folder, O_RDONLY);
        ADD_FAILURE() << "opened a folder";
    } catch (const ENotAFile& e) {
        EXPECT_EQ(std::string(e.what()), "'" + (dir.path / "Donn\xE9" "es").string() + "' is not a file.");
    }
    try {
        FileStream(missing, FileStream::Mode::OpenRead);
        ADD_FAILURE() << "opened a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find(cp1252Missing), std::string::npos) << e.what();
    }
}
