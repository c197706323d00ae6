// Crafted files through the calls that File > Open, the import preview's Open and the XML import
// make: each gets its message (or imports, when it is merely large) within a peak of memory, and
// none hangs. Each case runs in a child process, so a case that would take gigabytes or hang is
// measured and stopped instead of taking the test with it.
// Special files and huge sparse files go through every reader's own call the same way: a FIFO
// that blocked an open for ever, a sparse file that a reader tried to hold whole.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/StatData.h"
#include "io/uImpODBCQuery.h"
#include "io/uImportGrid.h"
#include "multivariate/uMvSPC.h"
#include "platform/rtl/OpenFile.h"
#include "platform/rtl/Stream.h"
#include "shell/uKorbDoc.h"
#include "shell/uXmlImport.h"
#include "tests/shell/KbfBytes.h"

using namespace korb;
namespace fs = std::filesystem;

namespace {

// Only a hang detector: a child still running after this long is stopped and reported. How long
// a case takes is no measure here (it failed at 30 s under the sanitizer on a loaded machine);
// what bounds the work is the peak of memory below and the program's own checks.
constexpr int kHangSeconds = 600;
// Under AddressSanitizer freed blocks wait in its quarantine (256 MB by default) before reuse, so
// a reader's peak grows by up to that much with no fault of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kQuarantineKB = 256 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kQuarantineKB = 256 * 1024;
#else
constexpr long kQuarantineKB = 0;
#endif
#else
constexpr long kQuarantineKB = 0;
#endif
// Beyond a child that does nothing; the faults took gigabytes.
constexpr long kPeakBoundKB = 300 * 1024 + kQuarantineKB;

struct Outcome {
    std::string result;  // the message, or the summary of what was imported
    long peakKB = 0;     // the child's peak resident size
    bool finished = false;
};

// Runs `call` in a child; its result (or the message of what it raised) comes back through a pipe.
// With `addressSpaceMB`, the child may take only that much address space beyond what it holds.
Outcome runBounded(const std::function<std::string()>& call, long addressSpaceMB = 0) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (addressSpaceMB > 0) {
            long pages = 0;
            if (FILE* f = fopen("/proc/self/statm", "r")) {
                if (fscanf(f, "%ld", &pages) != 1) pages = 0;
                fclose(f);
            }
            const rlim_t bytes = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(addressSpaceMB) << 20);
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        std::string text;
        try {
            text = call();
        } catch (const std::exception& e) {
            text = e.what();
        }
        (void)!write(fds[1], text.data(), text.size());
        _exit(0);
    }
    close(fds[1]);
    Outcome out;
    const auto deadline = start + std::chrono::seconds(kHangSeconds);
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            out.finished = true;
            break;
        }
        out.result.append(buf, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    out.finished = out.finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    out.peakKB = usage.ru_maxrss;
    return out;
}

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("korb_hostile_" + std::to_string(::getpid()));
    TempDir() { fs::remove_all(path); fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string file = (path / name).string();
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
};

std::string summary(const TStatDSData& store) {
    return std::to_string(store.GetFieldCount()) + " fields, " + std::to_string(store.GetRecordCount()) + " records";
}

// The front doors.
std::string openXml(const std::string& path) {
    TStatDataSet ds;
    ImportXmlFromFile(ds, path);
    return summary(*ds.DataStore());
}

// The preview's Import and the fill of a new window.
std::string importGrid(TImportGrid& grid) {
    if (const auto error = grid.Validate()) return error->Message;
    TStatDataSet ds;
    ImportGridToDataSet(grid, ds, TImportNames::TitlesOrVars);
    return summary(*ds.DataStore());
}

std::string openText(const std::string& path) {
    TImportGrid grid;
    grid.LoadTextFile(path);
    return importGrid(grid);
}

std::string openSheet(const std::string& path, bool excel) {
    TImportGrid grid;
    excel ? grid.LoadExcelFile(path) : grid.LoadLotusFile(path);
    grid.FinishLoad();
    return importGrid(grid);
}

std::string openDataFile(const std::string& path) {
    TKorbDocument doc;
    doc.LoadFromFile(path);
    return summary(*doc.DataSet.DataStore());
}

// The phase 2 and principal-components baseline boxes.
std::string openBaseline(const std::string& path) {
    TMvBaseline baseline;
    baseline.LoadFromFile(path);
    return std::to_string(baseline.VariableNames.size()) + " variables";
}

// The ODBC import dialog's saved query.
std::string openQuery(const std::string& path) { return ReadQueryFile(path); }

// Inputs.
std::string repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string manyFieldsXml(int fields, int rowAttributes) {
    std::string doc = "<D>";
    for (int i = 0; i < fields; ++i) doc += "<FIELD Name=\"F" + std::to_string(i) + "\" FieldType=\"int\"/>";
    doc += "<ROW";
    for (int i = 0; i < rowAttributes; ++i) doc += " F" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return doc + "/></D>";
}

// The document's last ROW given its first attribute a second time, at its end.
std::string lastAttributeAgain(std::string doc) {
    return doc.insert(doc.size() - std::string("/></D>").size(), " F0=\"x\"");
}

std::string manyColumnsText(int columns) {
    std::string titles, values;
    for (int i = 0; i < columns; ++i) {
        titles += (i ? "," : "") + ("C" + std::to_string(i));
        values += (i ? "," : "") + std::to_string(i % 10);
    }
    return titles + "\n" + values + "\n";
}

std::string longCellText() {
    std::string text = "id,note\n";
    for (int i = 0; i < 400; ++i) text += std::to_string(i) + (i == 7 ? "," + std::string(5 << 20, 'x') : ",short") + "\n";
    return text;
}

void le16(std::string& s, int v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}

// A BIFF2 worksheet: BOF, one LABEL, EOF.
std::string biff2Label(int row, int col) {
    std::string s;
    le16(s, 0x0009), le16(s, 4), le16(s, 2), le16(s, 0x0010);
    le16(s, 0x0004), le16(s, 10), le16(s, row), le16(s, col);
    s += std::string(3, '\0') + char(2) + "ab";
    le16(s, 0x000A), le16(s, 0);
    return s;
}

// A WKS worksheet: BOF, one NUMBER, EOF.
std::string wksNumber(int row, int col) {
    std::string s;
    le16(s, 0), le16(s, 2), le16(s, 0x0404);
    le16(s, 14), le16(s, 13);
    s += char(0x01);
    le16(s, col), le16(s, row);
    const double v = 2.5;
    s.append(reinterpret_cast<const char*>(&v), 8);
    le16(s, 1), le16(s, 0);
    return s;
}

// A data file whose store holds the given field names (the store itself does not refuse twins).
std::string dataFile(std::vector<std::string> names) {
    TKorbDocument doc;
    doc.DataSet.Close();
    for (const std::string& n : names) doc.DataSet.DataStore()->AddField(n, "", ftFloat, 8, -1, "");
    doc.DataSet.DataStore()->AppendBlankRecord(0);
    const std::vector<uint8_t> bytes = test::KbfBytes(doc);
    return std::string(bytes.begin(), bytes.end());
}

struct Case {
    const char* name;
    std::string bytes;
    std::function<std::string(const std::string&)> open;
    std::string want;
};

}  // namespace

TEST(HostileFiles, EachGetsItsMessageWithinBounds) {
    const auto xml = [](const std::string& p) { return openXml(p); };
    const auto text = [](const std::string& p) { return openText(p); };
    const auto excel = [](const std::string& p) { return openSheet(p, true); };
    const auto lotus = [](const std::string& p) { return openSheet(p, false); };
    const auto kbf = [](const std::string& p) { return openDataFile(p); };
    const std::string formatting = kXmlFormattingError;
    const std::vector<Case> cases = {
        // XML: a declared width far beyond the document; one beyond any String; int32's maximum.
        {"xml width beyond the document", "<D><FIELD Name=\"A\" FieldType=\"string\" Width=\"60000000\"/><ROW A=\"x\"/></D>", xml, formatting},
        {"xml width beyond a string", "<D><FIELD Name=\"A\" FieldType=\"string\" Width=\"1600000000\"/><ROW/></D>", xml, "0 fields, 0 records"},
        {"xml width of int32 max", "<D><FIELD Name=\"A\" FieldType=\"string\" Width=\"2147483647\"/><FIELD Name=\"B\" FieldType=\"int\"/><ROW B=\"1\"/></D>", xml, "1 fields, 1 records"},
        {"xml entity referred to 40000 times",
         "<!DOCTYPE D [<!ENTITY e \"" + std::string(4000, 'x') + "\">]><D><FIELD Name=\"A\" FieldType=\"string\" Width=\"9\"/><ROW A=\"" + repeat("&e;", 40000) + "\"/></D>",
         xml, formatting},
        {"xml entity nested in entities",
         "<!DOCTYPE D [<!ENTITY a \"" + std::string(40, 'x') + "\"><!ENTITY b \"" + repeat("&a;", 100) + "\">]><D><ROW A=\"" + repeat("&b;", 1000) + "\"/></D>",
         xml, formatting},
        {"xml entity used as documents use them",
         "<!DOCTYPE D [<!ENTITY u \"degrees Celsius\">]><D><FIELD Name=\"A\" FieldType=\"string\" Width=\"20\" Desc=\"&u;\"/><ROW A=\"&u;\"/><ROW A=\"&u; &u;\"/></D>",
         xml, "1 fields, 2 records"},
        {"xml 80000 fields", manyFieldsXml(80000, 3), xml, "80000 fields, 1 records"},
        {"xml 100000 fields filled by one row", manyFieldsXml(100000, 100000), xml, "100000 fields, 1 records"},
        {"xml one row of 150000 attributes", manyFieldsXml(1, 150000), xml, "1 fields, 1 records"},
        {"xml 150000 attributes twice the same", lastAttributeAgain(manyFieldsXml(1, 150000)), xml, formatting},
        // Text: 100,000 columns; one 5 MB cell among 400 rows.
        {"text 100000 columns", manyColumnsText(100000), text, "100000 fields, 1 records"},
        {"text 5 MB cell", longCellText(), text, "Text too long in Column 2 (5242880 characters)"},
        // Sheets: a cell beyond the last column; the last place a Lotus sheet holds still loads.
        {"biff2 label beyond the last column", biff2Label(65535, 32767), excel, "Damaged record [0004]"},
        {"wks number beyond the last column", wksNumber(0, 32767), lotus,
         "Row 0, column 32767 is outside a Lotus worksheet (rows 0 to 32767, columns 0 to 255)."},
        {"wks number at the far corner", wksNumber(65535, 65535), lotus,
         "Row 65535, column 65535 is outside a Lotus worksheet (rows 0 to 32767, columns 0 to 255)."},
        {"wks number at the last place", wksNumber(32767, 255), lotus, "256 fields, 32768 records"},
        // Data files with twin field names.
        {"kbf two fields A", dataFile({"A", "A"}), kbf, "Invalid file format."},
        {"kbf fields a and A", dataFile({"x", "a", "A"}), kbf, "Invalid file format."},
        {"kbf distinct names", dataFile({"a", "b"}), kbf, "2 fields, 1 records"},
    };
    TempDir dir;
    const long idleKB = runBounded([] { return std::string(); }).peakKB;
    for (const Case& c : cases) {
        const std::string path = dir.write("input", c.bytes);
        const Outcome out = runBounded([&] { return c.open(path); });
        EXPECT_TRUE(out.finished) << c.name << ": still running after " << kHangSeconds << " s";
        EXPECT_EQ(out.result, c.want) << c.name;
        EXPECT_LT(out.peakKB - idleKB, kPeakBoundKB) << c.name << ": peak " << (out.peakKB - idleKB) / 1024 << " MB";
    }
}

namespace {

// A FIFO nobody writes to: opening it for reading waits for a writer.
std::string makeFifo(const TempDir& dir, const std::string& name) {
    const std::string path = (dir.path / name).string();
    fs::remove(path);
    return ::mkfifo(path.c_str(), 0600) == 0 ? path : "mkfifo failed";
}

// `head`, then holes up to `bytes`: a file that takes no disk but reads as that many bytes.
std::string makeSparse(const TempDir& dir, const std::string& name, const std::string& head, uint64_t bytes) {
    const std::string path = dir.write(name, head);
    return ::truncate(path.c_str(), off_t(bytes)) == 0 ? path : "truncate failed";
}

std::string utf16(const std::string& ascii, bool bigEndian, bool mark) {
    std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const char c : ascii) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}

// A data file of about 1 MB whose data-set block claims more records than its bytes can hold.
std::string countBeyondItsBytes(const TempDir& dir) {
    TKorbDocument doc;
    doc.DataSet.Close();
    TStatDSData& store = *doc.DataSet.DataStore();
    store.AddField("x", "", ftFloat, 8, -1, "");
    for (int i = 0; i < 80000; ++i) store.AppendBlankRecord(0);
    std::vector<uint8_t> bytes = test::KbfBytes(doc);
    // Tag 10 and the version, then tag 20, the field count and the record count.
    if (bytes.size() < 16 || bytes[6] != 20 || bytes[7] != 0) return "unexpected layout";
    const int32_t claimed = INT32_MAX;
    std::memcpy(bytes.data() + 12, &claimed, 4);
    return dir.write("count.kbf", std::string(bytes.begin(), bytes.end()));
}

struct SpecialCase {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // the path to open
    std::function<std::string(const std::string&)> open;
    std::function<std::string(const std::string&)> want;  // of the path
    bool wantIsPrefix = false;
    long addressSpaceMB = 0;  // the child's room beyond what it holds; 0: no limit
};

}  // namespace

TEST(HostileFiles, SpecialAndHugeFilesAreRefusedAtOnce) {
    const auto text = [](const std::string& p) { return openText(p); };
    const auto excel = [](const std::string& p) { return openSheet(p, true); };
    const auto lotus = [](const std::string& p) { return openSheet(p, false); };
    const auto xml = [](const std::string& p) { return openXml(p); };
    const auto kbf = [](const std::string& p) { return openDataFile(p); };
    const auto kpf = [](const std::string& p) { return openBaseline(p); };
    const auto qry = [](const std::string& p) { return openQuery(p); };
    const auto fifo = [](const char* name) { return [name](const TempDir& d) { return makeFifo(d, name); }; };
    const auto path = [](const char* p) { return [p](const TempDir&) { return std::string(p); }; };
    const auto notAFile = [](const std::string& p) { return NotAFileMessage(p); };
    const auto notText = [](const std::string& p) { return "'" + p + "' is not a text file."; };
    const auto is = [](const char* w) { return [w](const std::string&) { return std::string(w); }; };
    const uint64_t GB = uint64_t(1) << 30;
    const std::string csv = "Name,Value\nx,1\ny,2\nz,3\n";
    const std::string longHead = "Name,Value\n" + repeat("x,1\n", 20000);  // past the bytes looked at
    const std::vector<SpecialCase> cases = {
        // A FIFO given to each reader through its own call.
        {"fifo as text", fifo("f.csv"), text, notAFile},
        {"fifo as Excel", fifo("f.xls"), excel, notAFile},
        {"fifo as Lotus", fifo("f.wk1"), lotus, notAFile},
        {"fifo as XML", fifo("f.xml"), xml, notAFile},
        {"fifo as data file", fifo("f.kbf"), kbf, notAFile},
        {"fifo as baseline", fifo("f.kpf"), kpf, notAFile},
        {"fifo as saved query", fifo("f.qry"), qry, notAFile},
        // Devices and folders that read without end or not at all.
        {"endless device as text", path("/dev/zero"), text, notAFile},
        {"endless device as XML", path("/dev/zero"), xml, notAFile},
        {"folder as baseline", [](const TempDir& d) { return d.path.string(); }, kpf, notAFile},
        // Sparse files: holes read as NULs, which no text holds.
        {"sparse 2 GB as text", [&](const TempDir& d) { return makeSparse(d, "s.csv", "", 2 * GB); }, text, notText},
        {"sparse 1 GB as text", [&](const TempDir& d) { return makeSparse(d, "s.csv", "", GB); }, text, notText},
        {"binary with scattered NULs as text", [](const TempDir& d) { return d.write("b.csv", std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + std::string(200, 'q')); }, text, notText},
        // Text before the holes: the size is weighed against the memory left, before reading on.
        {"text then 2 GB beyond the memory left", [&](const TempDir& d) { return makeSparse(d, "t.csv", longHead, 2 * GB); }, text,
         [](const std::string& p) { return "'" + p + "' is too large to load: its 2048 MB need about 4096 MB of memory, and "; }, true, 512},
        {"text then 1 GB beyond the memory left", [&](const TempDir& d) { return makeSparse(d, "t.csv", longHead, GB); }, text,
         [](const std::string& p) { return "'" + p + "' is too large to load: its 1024 MB need about 2048 MB of memory, and "; }, true, 512},
        // A record count beyond the file's bytes is damage, refused as such, not as a need for
        // memory, however little memory is left.
        {"data file whose record count exceeds its bytes", countBeyondItsBytes, kbf, is("Stream read error"), false, 512},
        // UTF-16 as a Windows spreadsheet saves "Unicode text": the same records as the 8-bit file.
        {"8-bit text", [&](const TempDir& d) { return d.write("u.csv", csv); }, text, is("2 fields, 3 records")},
        {"UTF-16 LE with its mark", [&](const TempDir& d) { return d.write("u.csv", utf16(csv, false, true)); }, text, is("2 fields, 3 records")},
        {"UTF-16 BE with its mark", [&](const TempDir& d) { return d.write("u.csv", utf16(csv, true, true)); }, text, is("2 fields, 3 records")},
        {"UTF-16 LE without a mark", [&](const TempDir& d) { return d.write("u.csv", utf16(csv, false, false)); }, text, is("2 fields, 3 records")},
    };
    TempDir dir;
    const long idleKB = runBounded([] { return std::string(); }).peakKB;
    for (const SpecialCase& c : cases) {
        const std::string file = c.make(dir);
        const Outcome out = runBounded([&] { return c.open(file); }, c.addressSpaceMB);
        const std::string want = c.want(file);
        EXPECT_TRUE(out.finished) << c.name << ": still running after " << kHangSeconds << " s";
        if (c.wantIsPrefix)
            EXPECT_EQ(out.result.substr(0, want.size()), want) << c.name << ": " << out.result;
        else
            EXPECT_EQ(out.result, want) << c.name;
        // A refusal reads no more than the first bytes.
        EXPECT_LT(out.peakKB - idleKB, 32 * 1024) << c.name << ": peak " << (out.peakKB - idleKB) / 1024 << " MB";
        // Only what the case made in the folder goes (never a device it named).
        std::error_code ignored;
        if (file.rfind(dir.path.string() + "/", 0) == 0) fs::remove(file, ignored);
    }
}
