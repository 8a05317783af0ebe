#pragma once
// Object numbering and the file frame: cross-reference table, header and trailer.
#include <vector>

#include "pdf/PdfDictionary.h"

class TPdfXrefEntry {
 public:
  TPdfXrefEntry(std::string usage, int32_t generation, std::unique_ptr<TPdfObject> target);

  const std::string& Usage() const { return usage_; }  // "n" in use, "f" free
  // Byte offset of the object in the file, -1 until written (64 bits: files may pass 2 GiB).
  int64_t Offset() const { return offset_; }
  void SetOffset(int64_t offset) { offset_ = offset; }
  int32_t Generation() const { return generation_; }
  TPdfObject* Target() const { return target_.get(); }  // owned; null for a free entry

  // The 18-byte table line without line end: 10-digit offset (0 when negative), space,
  // 5-digit generation, space, usage.
  std::string Line() const;

 private:
  std::string usage_;
  int64_t offset_ = -1;
  int32_t generation_;
  std::unique_ptr<TPdfObject> target_;
};

// The object manager of a document: entry i holds the object numbered i; entry 0 is the
// free head. Owns every registered object and destroys them with itself.
class TPdfXref final : public TPdfObjectMgr {
 public:
  TPdfXref();
  static std::unique_ptr<TPdfXref> Create();

  void AddObject(std::unique_ptr<TPdfObject> object) override;
  TPdfObject* ObjectByNumber(int32_t number) const override;

  TPdfXrefEntry& Entry(int index) { return *entries_.at(static_cast<size_t>(index)); }
  const TPdfXrefEntry& Entry(int index) const { return *entries_.at(static_cast<size_t>(index)); }
  int Count() const { return static_cast<int>(entries_.size()); }  // the head included

  // "xref", the subsection "0 Count" and one 20-byte line per entry, written in one piece.
  void WriteTo(std::ostream& stream) const;

 private:
  std::vector<std::unique_ptr<TPdfXrefEntry>> entries_;
};

class TPdfHeader {
 public:
  // "%PDF-1.2 " CR LF.
  void WriteTo(std::ostream& stream) const;
};

class TPdfTrailer {
 public:
  // Attributes start with "Size" 0; the manager resolves their references.
  explicit TPdfTrailer(TPdfObjectMgr* manager);
  static std::unique_ptr<TPdfTrailer> Create(TPdfObjectMgr* manager);

  TPdfDictionary& Attributes() { return attributes_; }
  int64_t XrefOffset() const { return xrefOffset_; }
  void SetXrefOffset(int64_t offset) { xrefOffset_ = offset; }

  // "trailer", the attributes, "startxref", the offset and "%%EOF", lines ending CR LF.
  void WriteTo(std::ostream& stream);

 private:
  TPdfDictionary attributes_;
  int64_t xrefOffset_ = 0;
};

// Writes a whole file from offset 0 of the stream: header, objects 1 ... Count-1 (recording
// their offsets), the cross-reference section and the trailer with "Size" = Count. Output goes
// through a buffer of its own; when the stream fails, Exception "SaveToStream --cannot write
// the file." is raised (the stream holds what was written so far).
void WritePdfFile(std::ostream& stream, TPdfHeader& header, TPdfXref& xref, TPdfTrailer& trailer);
