/*
 * Writes a stream object from memory or from a spill file: once spill_ is set, the size and the
 * bytes come from there instead of from data_.
 */
#include "pdf/PdfStream.h"

#include "pdf/FileSaving.h"
#include "pdf/PdfFormat.h"

TPdfStream::TPdfStream(TPdfObjectMgr* manager) : attributes_(manager) {
  attributes_.Put("Length", std::make_unique<TPdfNumber>(0));
  attributes_.Put("Filter", TPdfArray::Create(manager));
}

std::unique_ptr<TPdfStream> TPdfStream::Create(TPdfObjectMgr* manager) {
  return std::make_unique<TPdfStream>(manager);
}

std::unique_ptr<TPdfXObject> TPdfXObject::Create(TPdfObjectMgr* manager) {
  return std::make_unique<TPdfXObject>(manager);
}

std::unique_ptr<TPdfImage> TPdfImage::Create(TPdfObjectMgr* manager) {
  return std::make_unique<TPdfImage>(manager);
}

void TPdfStream::WriteValue(std::ostream& stream) {
  // Nothing is ever compressed, so no FlateDecode filter may be announced.
  if (TPdfArray* filter = attributes_.ArrayOf("Filter")) filter->RemoveName("FlateDecode");
  // Must happen before the attributes go out, since they precede the data. The line feed before
  // "endstream" is not counted.
  if (TPdfNumber* length = attributes_.NumberOf("Length")) {
    length->SetValue(static_cast<int32_t>(spill_ != nullptr ? spillSize_ : data_.size()));
  }
  attributes_.WriteTo(stream);
  WriteRaw("\r\nstream\r\n", stream);
  if (spill_ != nullptr) {
    spill_->CopyTo(spillOffset_, spillSize_, stream);
  } else {
    WriteRaw(data_, stream);
  }
  WriteRaw("\nendstream", stream);
}

void TPdfStream::SpillData(TSpillFile& spill) {
  // A second call would otherwise append the emptied data_ and replace the recorded offset and
  // size.
  if (spill_ != nullptr) return;
  spillOffset_ = spill.Append(data_);
  spillSize_ = data_.size();
  spill_ = &spill;
  // Swapping with a temporary gives the memory back, whereas clear() may keep the capacity.
  std::string().swap(data_);
}
