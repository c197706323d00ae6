// A document's whole file as bytes, written as the program writes a file (SaveToStream at its
// file version) but into memory, for tests and benchmarks that compare or reload files.
#pragma once

#include <cstdint>
#include <vector>

#include "core/StatData_File.h"
#include "platform/rtl/Stream.h"
#include "shell/uKorbDoc.h"

namespace korb::test {

inline std::vector<uint8_t> KbfBytes(const TKorbDocument& doc) {
    MemoryStream m;
    // The data-set block is nearly all of a large file: size the buffer once.
    m.reserve(DataSetBlockSize(*doc.DataSet.DataStore(), VersionToWrite(doc.FileVersion)) + (64 << 10));
    doc.SaveToStream(m, doc.FileVersion);
    return m.takeBytes();
}

}  // namespace korb::test
