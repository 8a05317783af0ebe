/*
 * Numbers objects and writes the file around them. AddObject takes ownership and makes the entry
 * index the object number. WritePdfFile then writes header, objects, table and trailer in that
 * order, because the table needs the offset of each object and the trailer needs the offset of the
 * table.
 */
#include "pdf/PdfXref.h"

#include <string>

#include "pdf/PdfErrors.h"
#include "pdf/PdfFormat.h"
#include "pdf/PdfOutputBuffer.h"

namespace {

// ZeroPadded(42, 5) gives "00042"; a value with more digits than the width is not cut.
std::string ZeroPadded(int64_t value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

}  // namespace

TPdfXrefEntry::TPdfXrefEntry(std::string usage, int32_t generation,
                             std::unique_ptr<TPdfObject> target)
    : usage_(std::move(usage)), generation_(generation), target_(std::move(target)) {}

std::string TPdfXrefEntry::Line() const {
  return ZeroPadded(offset_ < 0 ? 0 : offset_, 10) + " " + ZeroPadded(generation_, 5) + " " +
         usage_;
}

TPdfXref::TPdfXref() {
  // The head takes index 0, so the first registered object becomes number 1.
  entries_.push_back(std::make_unique<TPdfXrefEntry>("f", 65535, nullptr));
}

std::unique_ptr<TPdfXref> TPdfXref::Create() {
  return std::make_unique<TPdfXref>();
}

void TPdfXref::AddObject(std::unique_ptr<TPdfObject> object) {
  if (!object || object->Kind() != okDirect) {
    throw EPdfInvalidOperation("AddObject --wrong object type.");
  }
  // Kept because object is null once the entry has taken it. The number is assigned after the
  // push, when Count() - 1 is the new entry's index.
  TPdfObject* registered = object.get();
  const int32_t generation = object->Generation();
  entries_.push_back(std::make_unique<TPdfXrefEntry>("n", generation, std::move(object)));
  registered->AssignNumber(Count() - 1);
}

TPdfObject* TPdfXref::ObjectByNumber(int32_t number) const {
  // Number 0 gives null, the head's target; a number outside the table makes at() throw
  // std::out_of_range.
  return entries_.at(static_cast<size_t>(number))->Target();
}

void TPdfXref::WriteTo(std::ostream& stream) const {
  std::string section = "xref\r\n0 " + std::to_string(Count()) + "\r\n";
  section.reserve(section.size() + entries_.size() * 20);
  for (const auto& entry : entries_) section += entry->Line() + "\r\n";
  WriteRaw(section, stream);
}

void TPdfHeader::WriteTo(std::ostream& stream) const {
  WriteRaw("%PDF-1.2 \r\n", stream);
}

TPdfTrailer::TPdfTrailer(TPdfObjectMgr* manager) : attributes_(manager) {
  // WritePdfFile looks this number up and sets it, so the key must exist from the start.
  attributes_.Put("Size", std::make_unique<TPdfNumber>(0));
}

std::unique_ptr<TPdfTrailer> TPdfTrailer::Create(TPdfObjectMgr* manager) {
  return std::make_unique<TPdfTrailer>(manager);
}

void TPdfTrailer::WriteTo(std::ostream& stream) {
  WriteRaw("trailer\r\n", stream);
  attributes_.WriteTo(stream);
  WriteRaw("\r\nstartxref\r\n" + std::to_string(xrefOffset_) + "\r\n%%EOF\r\n", stream);
}

void WritePdfFile(std::ostream& stream, TPdfHeader& header, TPdfXref& xref, TPdfTrailer& trailer) {
  // The buffer counts from 0, so its positions are file offsets only if writing starts at the
  // beginning.
  if (stream.tellp() > 0) stream.seekp(0);
  if (!stream) throw Exception("SaveToStream --cannot write the file.");
  TPdfOutputBuffer buffer(*stream.rdbuf());
  std::ostream out(&buffer);
  header.WriteTo(out);
  // Entry 0 has no target to write.
  for (int i = 1; i < xref.Count(); ++i) {
    xref.Entry(i).SetOffset(buffer.Position());
    xref.Entry(i).Target()->WriteIndirect(out);
  }
  trailer.SetXrefOffset(buffer.Position());
  xref.WriteTo(out);
  trailer.Attributes().NumberOf("Size")->SetValue(xref.Count());
  trailer.WriteTo(out);
  // Brings out the last buffered bytes before the check; a failure in the buffer's destructor
  // would go unnoticed.
  out.flush();
  if (!buffer.Good() || !out) {
    // The bytes went straight to the stream's buffer, so the stream has not noted the failure
    // itself.
    stream.setstate(std::ios::badbit);
    throw Exception("SaveToStream --cannot write the file.");
  }
}
