// The data-set block of the data file (tag 20): the column descriptors, every record's cells,
// visibility and comment, and the filter, in the layout of the file version being written.
#pragma once

#include "core/StatData.h"
#include "platform/rtl/Stream.h"

namespace korb {

constexpr int16_t kDataSetBlockTag = 20;
// The message of a block that holds what no data file of the program holds.
inline constexpr const char* kInvalidFileFormat = "Invalid file format.";

// Bytes that SaveToStream writes for `version`.
size_t DataSetBlockSize(const TStatDSData& store, int version);

// Writes the tag and the block for `version`.
void SaveToStream(const TStatDSData& store, Stream& stream, int version);

// Reads one block (tag already consumed) into `store`, dropping what it held. Counts and sizes
// are checked against the remaining bytes before anything is allocated; a block that ends early
// or holds an unknown field type raises EReadError, and one with two fields of the same name
// (without regard to case) EReadError(kInvalidFileFormat). Calculated columns compile after every
// column exists, and the index takes the block's filter and is rebuilt. The data set must be
// opened afterwards to renumber record identifiers and build its fields.
void LoadFromStream(TStatDSData& store, Stream& stream, int version);

}  // namespace korb
