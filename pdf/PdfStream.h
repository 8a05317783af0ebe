#pragma once
// Stream objects: an attributes dictionary and uncompressed data.
#include "pdf/PdfDictionary.h"

class TSpillFile;

class TPdfStream : public TPdfObject {
 public:
  // Attributes start with "Length" 0 and an empty "Filter" array, both with this manager.
  explicit TPdfStream(TPdfObjectMgr* manager = nullptr);
  static std::unique_ptr<TPdfStream> Create(TPdfObjectMgr* manager);

  TPdfDictionary& Attributes() { return attributes_; }
  const TPdfDictionary& Attributes() const { return attributes_; }
  std::string& Data() { return data_; }
  const std::string& Data() const { return data_; }

  // Moves the data to the end of the spill file, which must outlive the stream: Data() is
  // empty from then on, and the stream is written as it would have been with the data.
  void SpillData(TSpillFile& spill);

  // Drops a "FlateDecode" filter (nothing is compressed), sets "Length" to the data size and
  // writes the attributes, "stream", the data and "endstream".
  void WriteValue(std::ostream& stream) override;

 private:
  TPdfDictionary attributes_;
  std::string data_;
  TSpillFile* spill_ = nullptr;
  uint64_t spillOffset_ = 0;
  uint64_t spillSize_ = 0;
};

// Type marker for external objects.
class TPdfXObject : public TPdfStream {
 public:
  using TPdfStream::TPdfStream;
  static std::unique_ptr<TPdfXObject> Create(TPdfObjectMgr* manager);
};

// Type marker for image objects.
class TPdfImage : public TPdfXObject {
 public:
  using TPdfXObject::TPdfXObject;
  static std::unique_ptr<TPdfImage> Create(TPdfObjectMgr* manager);
};
