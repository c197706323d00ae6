// The small data file the save tests write and change: one String(5) field, one Float field
// with parameters and two records; and a temporary folder of the test process's own.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/StatData.h"
#include "platform/rtl/Stream.h"
#include "shell/uKorbDoc.h"

namespace korb::test {

// A document with one String(5) field, one Float field with parameters and two records.
inline void fill(TKorbDocument& doc) {
    TStatDataSet& ds = doc.DataSet;
    ds.Close();
    TStatDSData& st = *ds.DataStore();
    st.AddField("S", "", ftString, 5, -1, "");
    st.AddField("x", "", ftFloat, 8, 2, "");
    st.GetColumn(1)->Mean = 1.5;
    st.GetColumn(1)->UpperSpec = 9;
    st.SetComment(st.AppendBlankRecord(0), "c");
    st.AppendBlankRecord(1);
    st.GetColumn(0)->SetText(0, "abcde");
    st.GetColumn(0)->SetText(1, "ab");
    st.GetColumn(1)->SetFloat(0, 2.5);
    ds.Open();
}

// Two cells changed, as a user's edit; the document is modified.
inline void ChangeSmall(TKorbDocument& doc) {
    doc.DataSet.DataStore()->GetColumn(0)->SetText(1, "fresh");
    doc.DataSet.DataStore()->GetColumn(1)->SetFloat(1, 7.25);
    doc.Modified = true;
}

struct TempDir {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("korb_kbf_" + std::to_string(::getpid()));
    TempDir() { std::filesystem::remove_all(path); std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
};

// Saves the small document to `path`, as the file a failing save must keep; returns its bytes.
inline std::vector<uint8_t> saveSmall(const std::string& path) {
    TKorbDocument small;
    fill(small);
    small.SaveToFile(path);
    return readFileBytes(path);
}

}  // namespace korb::test
