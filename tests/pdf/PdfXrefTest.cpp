// Object numbering, the cross-reference section, header, trailer and the file frame.
#include <streambuf>

#include "pdf/PdfOutputBuffer.h"
#include "pdf/PdfTypes.h"
#include "tests/pdf/PdfTestSupport.h"

using pdftest::ExpectError;

namespace {

// A fresh table already counts 1, because entry 0 is the free head with usage f, generation 65535
// and no target. Real objects therefore start at number 1.
TEST(PdfXref, ANewTableHoldsOnlyTheFreeHead) {
  TPdfXref xref;
  ASSERT_EQ(xref.Count(), 1);
  EXPECT_EQ(xref.Entry(0).Usage(), "f");
  EXPECT_EQ(xref.Entry(0).Generation(), 65535);
  EXPECT_EQ(xref.Entry(0).Target(), nullptr);
  std::ostringstream out;
  xref.WriteTo(out);
  // The entry is 18 characters plus CR and LF, the fixed 20 bytes per entry that let a PDF reader
  // seek inside the section.
  EXPECT_EQ(out.str(), "xref\r\n0 1\r\n0000000000 65535 f\r\n");
}

TEST(PdfXref, ObjectsAreNumberedInRegistrationOrder) {
  TPdfXref xref;
  auto* a = xref.Register(std::make_unique<TPdfNumber>(1));
  auto* b = xref.Register(std::make_unique<TPdfNumber>(2));
  auto* c = xref.Register(std::make_unique<TPdfNumber>(3));
  EXPECT_EQ(a->Number(), 1);
  EXPECT_EQ(b->Number(), 2);
  EXPECT_EQ(c->Number(), 3);
  EXPECT_EQ(xref.ObjectByNumber(2), b);
  EXPECT_EQ(xref.Entry(3).Target(), c);
  EXPECT_EQ(xref.Entry(3).Usage(), "n");
}

TEST(PdfXref, RefusedRegistrationLeavesTheTableUnchanged) {
  TPdfXref xref;
  xref.Register(std::make_unique<TPdfNull>());
  // The refusal has to come before an entry is made, so the count stays at 2: the free head plus
  // the registered null.
  ExpectError<EPdfInvalidOperation>([&] { xref.AddObject(TPdfVirtualObject::CreateVirtual(1)); },
                                    "AddObject --wrong object type.");
  EXPECT_EQ(xref.Count(), 2);
}

struct LineCase {
  int64_t offset;
  const char* line;
};

// The widths are minimums: offsets are zero-filled to ten digits and generations to five, while an
// eleven-digit offset is written whole. A negative offset comes out as zeros.
TEST(PdfXref, EntryLinesArePaddedToTheirWidths) {
  const LineCase cases[] = {{9, "0000000009 00000 n"},
                            {-1, "0000000000 00000 n"},
                            {1234567890, "1234567890 00000 n"},
                            {12345678901, "12345678901 00000 n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TPdfXrefEntry entry("n", 0, std::make_unique<TPdfNull>());
    entry.SetOffset(c.offset);
    EXPECT_EQ(entry.Line(), c.line);
  }
}

TEST(PdfXref, HeaderAndTrailerBytes) {
  std::ostringstream header;
  TPdfHeader().WriteTo(header);
  EXPECT_EQ(header.str(), "%PDF-1.2 \r\n");

  TPdfXref xref;
  TPdfTrailer trailer(&xref);
  trailer.SetXrefOffset(1234);
  std::ostringstream out;
  trailer.WriteTo(out);
  // Size stays 0 although the table holds its head entry, so writing a trailer alone does not
  // count the table. In the frame test, where WritePdfFile does the writing, it comes out as 3.
  EXPECT_EQ(out.str(), "trailer\r\n<<\r\n/Size 0\r\n>>\r\nstartxref\r\n1234\r\n%%EOF\r\n");
}

TEST(PdfXref, FileFrameRecordsOffsetsOfEveryObjectAndOfTheSection) {
  TPdfXref xref;
  TPdfHeader header;
  TPdfTrailer trailer(&xref);
  xref.Register(std::make_unique<TPdfNumber>(42));
  auto* root = xref.Register(TPdfDictionary::Create(&xref));
  root->Put("Type", std::make_unique<TPdfName>("Catalog"));
  // The root is already registered as object 2, so the trailer prints the reference 2 0 R instead
  // of the dictionary itself.
  trailer.Attributes().Put("Root", root);
  std::ostringstream out;
  WritePdfFile(out, header, xref, trailer);
  // The offsets add up from the line lengths. The header takes 11 bytes, so object 1 starts at 11;
  // its 9 + 4 + 8 bytes put object 2 at 32; its 9 + 4 + 16 + 4 + 8 bytes put the section at 73.
  const std::string expected =
      "%PDF-1.2 \r\n"
      "1 0 obj\r\n42\r\nendobj\r\n"
      "2 0 obj\r\n<<\r\n/Type /Catalog\r\n>>\r\nendobj\r\n"
      "xref\r\n0 3\r\n"
      "0000000000 65535 f\r\n"
      "0000000011 00000 n\r\n"
      "0000000032 00000 n\r\n"
      "trailer\r\n<<\r\n/Size 3\r\n/Root 2 0 R\r\n>>\r\nstartxref\r\n73\r\n%%EOF\r\n";
  EXPECT_EQ(out.str(), expected);
  EXPECT_EQ(out.str().substr(11, 8), "1 0 obj\r");
  EXPECT_EQ(out.str().substr(32, 8), "2 0 obj\r");
  EXPECT_EQ(out.str().substr(73, 4), "xref");
}

TEST(PdfXref, LargeStreamDataPassesTheBufferUnchanged) {
  TPdfXref xref;
  TPdfHeader header;
  TPdfTrailer trailer(&xref);
  auto* stream = xref.Register(TPdfStream::Create(&xref));
  // Three full buffers and five bytes more force several flushes and leave a partly filled buffer
  // at the end.
  std::string data(3 * TPdfOutputBuffer::kSize + 5, '\0');
  // Since 7 and 256 share no factor, the pattern runs through all 256 byte values, including zero,
  // CR and LF, before it repeats.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  stream->Data() = data;
  std::ostringstream out;
  WritePdfFile(out, header, xref, trailer);
  const std::string file = out.str();
  const std::string head = "1 0 obj\r\n<<\r\n/Length " + std::to_string(data.size()) +
                           "\r\n/Filter []\r\n>>\r\nstream\r\n";
  ASSERT_EQ(file.substr(11, head.size()), head);
  EXPECT_EQ(file.substr(11 + head.size(), data.size()), data);
  // Neighbouring data bytes differ by 7, so the stream cannot contain this text by chance, and
  // startxref comes later. The first match is therefore the section itself.
  const size_t xrefAt = file.find("xref\r\n");
  EXPECT_NE(file.find("startxref\r\n" + std::to_string(xrefAt) + "\r\n"), std::string::npos);
}

// Accepts a fixed number of bytes, then refuses.
class FullDisk : public std::streambuf {
 public:
  explicit FullDisk(size_t room) : room_(room) {}

 protected:
  int_type overflow(int_type c) override {
    if (room_ == 0) return traits_type::eof();
    --room_;
    return traits_type::not_eof(c);
  }
  // A count below the one asked for is how a stream buffer reports failure; the ostream then sets
  // its bad bit.
  std::streamsize xsputn(const char*, std::streamsize count) override {
    const auto taken = std::min<std::streamsize>(count, static_cast<std::streamsize>(room_));
    room_ -= static_cast<size_t>(taken);
    return taken;
  }

 private:
  size_t room_;
};

TEST(PdfXref, AFailingStreamIsReportedNotPassedOffAsSuccess) {
  TPdfXref xref;
  TPdfHeader header;
  TPdfTrailer trailer(&xref);
  xref.Register(std::make_unique<TPdfText>(std::string(1000, 'x')));
  FullDisk disk(100);
  std::ostream out(&disk);
  ExpectError<Exception>([&] { WritePdfFile(out, header, xref, trailer); },
                         "SaveToStream --cannot write the file.");
  EXPECT_TRUE(out.bad());
}

}  // namespace
