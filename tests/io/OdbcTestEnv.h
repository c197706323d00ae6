// Real ODBC data sources for tests and benchmarks, never the system's configuration:
//   OdbcTestConfig  a temporary folder holding odbcinst.ini and odbc.ini, made current through
//                   ODBCSYSINI and ODBCINI before the first ODBC call of the process;
//   PgServer        a PostgreSQL cluster of its own (initdb -A trust, pg_ctl start on a Unix
//                   socket in the temporary folder, no TCP), stopped with pg_ctl stop -m fast on
//                   every path. PostgreSQL refuses to run as root: then the folder goes to the
//                   postgres user and both run through runuser.
// SQLite data sources use the SQLite ODBC driver (libsqliteodbc), PostgreSQL ones the Unicode
// driver of odbc-postgresql.
#pragma once

#include <clocale>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The driver manager and the drivers keep caches they never free (unixODBC's ini and handle
// lists, the drivers' environment data); the sanitizer stage reports only our own leaks.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
    return "leak:libodbc.so\nleak:libodbcinst.so\nleak:libsqlite3odbc\nleak:psqlodbc\n"
           "leak:libltdl\nleak:libpq.so\nleak:libsqlite3.so\n";
}

namespace korb::testing {

namespace fs = std::filesystem;

inline fs::path makeTempDir(const std::string& stem) {
    std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Runs a program with arguments (no shell); returns its exit status.
inline int runProgram(const std::vector<std::string>& argv, const std::string& logFile = {}) {
    std::fflush(stdout);  // the child must not write the parent's buffered output again
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!logFile.empty()) {
            if (std::FILE* f = std::freopen(logFile.c_str(), "a", stdout)) ::dup2(::fileno(f), 2);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The folder the loader took the driver manager from: the machine's own library folder
// (/usr/lib/<multiarch triplet> on Debian, whatever the architecture). Empty without one.
inline fs::path odbcLibraryDir() {
    void* manager = ::dlopen("libodbc.so.2", RTLD_NOW | RTLD_NODELETE);
    void* symbol = manager ? ::dlsym(manager, "SQLAllocHandle") : nullptr;
    Dl_info info{};
    if (!symbol || !::dladdr(symbol, &info) || !info.dli_fname) return {};
    return fs::path(info.dli_fname).parent_path();
}

// A driver's file: in the odbc folder beside the driver manager, else in /usr/lib/odbc; its bare
// name (for the loader's search) when neither has it.
inline std::string odbcDriverPath(const std::string& file) {
    const fs::path dir = odbcLibraryDir();
    if (!dir.empty() && fs::exists(dir / "odbc" / file)) return (dir / "odbc" / file).string();
    if (fs::exists(fs::path("/usr/lib/odbc") / file)) return (fs::path("/usr/lib/odbc") / file).string();
    return file;
}

inline std::string sqliteDriverPath() { return odbcDriverPath("libsqlite3odbc.so"); }
inline std::string postgresDriverPath() { return odbcDriverPath("psqlodbcw.so"); }

// Runs a statement that returns no rows (table set-up) on a TBasicODBC.
template <class Db>
void execSql(Db& db, const std::string& sql) {
    db.SetSQL(sql);
    db.Open();
    db.Close();
}

// The process's ODBC configuration. Declare every data source before the first ODBC call: the
// driver manager may cache what it read.
class OdbcTestConfig {
public:
    OdbcTestConfig() : dir_(makeTempDir("korb-odbc")) {
        std::ofstream(dir_ / "odbcinst.ini")
            << "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" << sqliteDriverPath()
            << "\n\n[PostgreSQL Unicode]\nDescription=PostgreSQL ODBC driver (Unicode version)\n"
            << "Driver=" << postgresDriverPath() << "\n";
        ::setenv("ODBCSYSINI", dir_.c_str(), 1);
        ::setenv("ODBCINI", (dir_ / "odbc.ini").c_str(), 1);
        write();
    }
    ~OdbcTestConfig() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& dir() const { return dir_; }

    // A SQLite data source over the database file `db` (created on first use).
    void addSqlite(const std::string& name, const fs::path& db) {
        sources_[name] = "Driver=SQLite3\nDescription=Korbinet test SQLite\nDatabase=" +
                         db.string() + "\n";
        write();
    }
    // A PostgreSQL data source on the Unix socket folder `socketDir`.
    // With `cursor` the driver reads the result through a server cursor, 100 rows at a time, so
    // errors can come in the middle of a result.
    void addPostgres(const std::string& name, const fs::path& socketDir, const std::string& user,
                     bool cursor = false) {
        sources_[name] = "Driver=PostgreSQL Unicode\nDescription=Korbinet test PostgreSQL\n"
                         "Servername=" + socketDir.string() + "\nPort=5432\nDatabase=postgres\n"
                         "Username=" + user + "\nBoolsAsChar=0\n" +
                         (cursor ? "UseDeclareFetch=1\nFetch=100\n" : "");
        write();
    }

private:
    void write() const {
        std::ofstream out(dir_ / "odbc.ini");
        for (const auto& [name, body] : sources_) out << "[" << name << "]\n" << body << "\n";
    }
    fs::path dir_;
    std::map<std::string, std::string> sources_;
};

// A PostgreSQL server of its own; running() is false (with skipReason()) when the server
// programs are not installed or it did not start.
class PgServer {
public:
    PgServer() {
        const fs::path bin = findBin();
        if (bin.empty()) {
            reason_ = "PostgreSQL server programs (initdb, pg_ctl) are not installed";
            return;
        }
        dir_ = makeTempDir("korb-pg");
        const bool root = ::geteuid() == 0;
        user_ = root ? "postgres" : (std::getenv("USER") ? std::getenv("USER") : "postgres");
        if (root && runProgram({"chown", "postgres:", dir_.string()}) != 0) {
            reason_ = "cannot hand the cluster folder to the postgres user";
            return;
        }
        const std::string data = (dir_ / "data").string(), log = (dir_ / "server.log").string();
        if (run({(bin / "initdb").string(), "-D", data, "-A", "trust", "-U", user_, "-E", "UTF8",
                 "--no-locale"},
                dir_ / "initdb.log") != 0) {
            reason_ = "initdb failed (see " + (dir_ / "initdb.log").string() + ")";
            return;
        }
        pgCtl_ = (bin / "pg_ctl").string();
        data_ = data;
        if (run({pgCtl_, "-D", data, "-l", log, "-w", "-o",
                 "-k " + dir_.string() + " -c listen_addresses=''", "start"},
                dir_ / "pg_ctl.log") != 0) {
            reason_ = "pg_ctl start failed (see " + log + ")";
            stop();
            return;
        }
        running_ = true;
    }
    ~PgServer() {
        stop();
        if (!dir_.empty() && !keep_) {
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
    }
    bool running() const { return running_; }
    const std::string& skipReason() const { return reason_; }
    const fs::path& socketDir() const { return dir_; }
    const std::string& user() const { return user_; }

private:
    static fs::path findBin() {
        const fs::path root = "/usr/lib/postgresql";
        std::error_code ec;
        if (!fs::exists(root, ec)) return {};
        fs::path best;
        for (const auto& e : fs::directory_iterator(root, ec))
            if (fs::exists(e.path() / "bin" / "initdb") && fs::exists(e.path() / "bin" / "pg_ctl"))
                if (best.empty() || e.path() > best) best = e.path() / "bin";
        return best;
    }
    int run(std::vector<std::string> argv, const fs::path& log) const {
        if (::geteuid() == 0) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
        return runProgram(argv, log.string());
    }
    void stop() {
        if (data_.empty()) return;
        run({pgCtl_, "-D", data_, "-m", "fast", "-w", "stop"}, dir_ / "pg_ctl.log");
        data_.clear();
        running_ = false;
    }

    fs::path dir_;
    std::string user_, pgCtl_, data_, reason_;
    bool running_ = false, keep_ = false;
};

// The data sources of one test program: "korb_sqlite" over a database file in the configuration
// folder and, when PostgreSQL could be started, "korb_pg". Made on first use, before any ODBC call.
struct OdbcBackends {
    static constexpr const char* kSqlite = "korb_sqlite";
    static constexpr const char* kPostgres = "korb_pg";
    static constexpr const char* kPostgresCursor = "korb_pg_cursor";

    static OdbcBackends& get() {
        static OdbcBackends backends;
        return backends;
    }
    // The data source of a backend name ("sqlite" or "pg"); empty with a reason when missing.
    std::string dsn(const std::string& backend, std::string* reason = nullptr) const {
        if (backend == "sqlite") return kSqlite;
        if (pg.running()) return kPostgres;
        if (reason) *reason = pg.skipReason();
        return {};
    }

    OdbcTestConfig config;
    PgServer pg;

private:
    OdbcBackends() {
        // The driver manager hands narrow text to Unicode drivers in the locale's character set;
        // the program gets the user's (UTF-8) locale from Qt at start-up, tests from LC_ALL.
        std::setlocale(LC_CTYPE, "");
        config.addSqlite(kSqlite, config.dir() / "test.db");
        if (pg.running()) {
            config.addPostgres(kPostgres, pg.socketDir(), pg.user());
            config.addPostgres(kPostgresCursor, pg.socketDir(), pg.user(), true);
        } else std::fprintf(stderr, "PostgreSQL cases skipped: %s\n", pg.skipReason().c_str());
    }
};

}  // namespace korb::testing
