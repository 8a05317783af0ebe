// Objects and their exact bytes, containers' ownership and lookup rules, object errors.
#include <functional>
#include <memory>

#include "pdf/PdfTypes.h"
#include "tests/pdf/PdfTestSupport.h"

using pdftest::ExpectError;
using pdftest::ExpectErrorOf;
using pdftest::ValueBytes;

namespace {

// Checks the exact bytes of single PDF objects and the rules by which arrays, dictionaries and
// streams hold and find them. A table pairs factories with expected bytes, and one test runs all
// its rows through ValueBytes; the tests after it cover numbering, references and lookups on small
// hand-built containers. A TPdfXref serves as the manager where references must be resolved, and
// it hands out numbers from 1 in the order of registration, which the expected references rely on.
// The last test runs failing calls against shared objects and checks after each that nothing has
// changed.
struct SerialisationCase {
  const char* what;
  std::function<std::unique_ptr<TPdfObject>()> make;
  std::string bytes;
};

// Appends the filter names to the Filter array that a new stream already has, so with no names the
// array stays empty and is written as []. The data is stored as passed; nothing here encodes it,
// whatever filter is named.
std::unique_ptr<TPdfObject> StreamWith(std::string data, std::vector<std::string> filters) {
  auto stream = TPdfStream::Create(nullptr);
  stream->Data() = std::move(data);
  for (auto& name : filters) {
    stream->Attributes().ArrayOf("Filter")->Add(std::make_unique<TPdfName>(name));
  }
  return stream;
}

// Each row holds a factory instead of an object, so the object is built inside the test that
// checks it. The smallest number is spelled -2147483647 - 1 because 2147483648 does not fit a
// 32-bit int. In the stream rows Length counts the data alone: ten bytes give 10, although a line
// feed follows them before endstream. A FlateDecode name disappears from the written Filter array,
// whereas DCTDecode stays.
const SerialisationCase kSerialisationCases[] = {
    {"null", [] { return std::make_unique<TPdfNull>(); }, "null"},
    {"true", [] { return std::make_unique<TPdfBoolean>(true); }, "true"},
    {"false", [] { return std::make_unique<TPdfBoolean>(false); }, "false"},
    {"zero", [] { return std::make_unique<TPdfNumber>(0); }, "0"},
    {"negative", [] { return std::make_unique<TPdfNumber>(-42); }, "-42"},
    {"largest", [] { return std::make_unique<TPdfNumber>(2147483647); }, "2147483647"},
    {"smallest", [] { return std::make_unique<TPdfNumber>(-2147483647 - 1); }, "-2147483648"},
    {"real half", [] { return std::make_unique<TPdfReal>(2.5); }, "2.5"},
    {"real whole", [] { return std::make_unique<TPdfReal>(10); }, "10"},
    {"real negative", [] { return std::make_unique<TPdfReal>(-1.25); }, "-1.25"},
    {"real third", [] { return std::make_unique<TPdfReal>(1.0 / 3); }, "0.333333333333333"},
    {"empty text", [] { return std::make_unique<TPdfText>(""); }, "()"},
    {"text escapes", [] { return std::make_unique<TPdfText>("(a)\\"); }, "(\\(a\\)\\\\)"},
    {"text CR LF", [] { return std::make_unique<TPdfText>("\r\n"); }, "(\\r\\n)"},
    {"text TAB BS FF", [] { return std::make_unique<TPdfText>("\t\b\f"); }, "(\\t\\b\\f)"},
    {"text high byte", [] { return std::make_unique<TPdfText>("caf\xE9"); }, "(caf\xE9)"},
    {"name plain", [] { return std::make_unique<TPdfName>("Type"); }, "/Type"},
    {"name space", [] { return std::make_unique<TPdfName>("A B"); }, "/A#20B"},
    {"name high byte", [] { return std::make_unique<TPdfName>("\xE9"); }, "/#E9"},
    {"name hash", [] { return std::make_unique<TPdfName>("#"); }, "/#23"},
    {"name delimiters", [] { return std::make_unique<TPdfName>("%()/<>[]{}"); },
     "/#25#28#29#2F#3C#3E#5B#5D#7B#7D"},
    {"name range ends", [] { return std::make_unique<TPdfName>("!~\x7F"); }, "/!~#7F"},
    {"empty array", [] { return TPdfArray::Create(nullptr); }, "[]"},
    {"array of five",
     [] {
       const int32_t five[] = {5};
       return TPdfArray::CreateNumbers(nullptr, five);
     },
     "[5 ]"},
    {"media box",
     [] {
       const int32_t box[] = {0, 0, 596, 842};
       return TPdfArray::CreateNumbers(nullptr, box);
     },
     "[0 0 596 842 ]"},
    {"mixed array",
     [] {
       // The three items show that values are separated by a space which also follows the last
       // one, and that a virtual object is written as a reference even though no manager is there
       // to resolve it.
       auto array = TPdfArray::Create(nullptr);
       array->Add(std::make_unique<TPdfName>("N"));
       array->Add(std::make_unique<TPdfText>("t"));
       array->Add(TPdfVirtualObject::CreateVirtual(12));
       return array;
     },
     "[/N (t) 12 0 R ]"},
    {"empty dictionary", [] { return TPdfDictionary::Create(nullptr); }, "<<\r\n>>"},
    {"only hidden elements",
     [] {
       auto dictionary = TPdfDictionary::Create(nullptr);
       // A hidden element is skipped by the writer, so the dictionary prints as if it were empty.
       // Lookups still find it, as a later test shows.
       dictionary->PutHidden("Widths", TPdfArray::Create(nullptr));
       return dictionary;
     },
     "<<\r\n>>"},
    {"page dictionary",
     [] {
       auto dictionary = TPdfDictionary::Create(nullptr);
       dictionary->Put("Type", std::make_unique<TPdfName>("Page"));
       dictionary->Put("Parent", TPdfVirtualObject::CreateVirtual(4));
       return dictionary;
     },
     "<<\r\n/Type /Page\r\n/Parent 4 0 R\r\n>>"},
    {"empty stream", [] { return StreamWith("", {}); },
     "<<\r\n/Length 0\r\n/Filter []\r\n>>\r\nstream\r\n\nendstream"},
    {"ten bytes", [] { return StreamWith("0123456789", {}); },
     "<<\r\n/Length 10\r\n/Filter []\r\n>>\r\nstream\r\n0123456789\nendstream"},
    {"flate filter dropped", [] { return StreamWith("xyz", {"FlateDecode"}); },
     "<<\r\n/Length 3\r\n/Filter []\r\n>>\r\nstream\r\nxyz\nendstream"},
    {"DCT filter kept", [] { return StreamWith("\xFF\xD8", {"DCTDecode"}); },
     "<<\r\n/Length 2\r\n/Filter [/DCTDecode ]\r\n>>\r\nstream\r\n\xFF\xD8\nendstream"},
    {"binary verbatim", [] { return std::make_unique<TPdfBinary>("<00 FF>"); }, "<00 FF>"},
};

TEST(PdfObjects, EveryKindWritesItsExactBytes) {
  for (const auto& c : kSerialisationCases) {
    SCOPED_TRACE(c.what);
    auto object = c.make();
    // ValueBytes calls WriteValue, so the expected strings hold the bare value without the object
    // number and endobj framing.
    EXPECT_EQ(ValueBytes(*object), c.bytes);
  }
}

TEST(PdfObjects, ObjectsStartDirectAndRegistrationMakesThemIndirect) {
  TPdfNumber number(1);
  EXPECT_EQ(number.Kind(), okDirect);
  EXPECT_EQ(number.Number(), -1);
  EXPECT_EQ(number.Generation(), 0);
  // Zero is not a usable object number: assigning it leaves the object direct, and only the 3
  // below turns it into an indirect one.
  number.AssignNumber(0);
  EXPECT_EQ(number.Kind(), okDirect);
  number.AssignNumber(3);
  EXPECT_EQ(number.Kind(), okIndirect);
  EXPECT_EQ(number.Number(), 3);

  auto reference = TPdfVirtualObject::CreateVirtual(12);
  EXPECT_EQ(reference->Kind(), okReference);
  std::ostringstream out;
  reference->WriteTo(out);
  EXPECT_EQ(out.str(), "12 0 R");
}

TEST(PdfObjects, IndirectObjectsAreFramedAsNumberedObjects) {
  TPdfXref xref;
  auto* number = xref.Register(std::make_unique<TPdfNumber>(5));
  auto* number2 = xref.Register(std::make_unique<TPdfNumber>(6));
  auto* text = xref.Register(std::make_unique<TPdfText>("x"));
  // The two streams separate the two ways of writing an indirect object. WriteIndirect gives the
  // numbered frame with the value inside, here for number 3, the third one registered. WriteTo
  // gives only the reference and adds no separator, hence "1 0 R2 0 R" for two calls in a row;
  // spacing is left to the containers.
  std::ostringstream framed, referred;
  text->WriteIndirect(framed);
  number->WriteTo(referred);
  number2->WriteTo(referred);
  EXPECT_EQ(framed.str(), "3 0 obj\r\n(x)\r\nendobj\r\n");
  EXPECT_EQ(referred.str(), "1 0 R2 0 R");
}

TEST(PdfArray, AddsTheSameDirectObjectOnceButEachIndirectObjectAsANewReference) {
  TPdfXref xref;
  TPdfArray array(&xref);
  auto* five = array.Add(std::make_unique<TPdfNumber>(5));
  // Adding the direct object a second time has no effect, because the array already holds it. The
  // indirect object added twice below gets a new reference item each time, so the count is 1 + 2 =
  // 3.
  array.Add(five);
  auto* indirect = xref.Register(std::make_unique<TPdfNumber>(7));
  array.Add(indirect);
  array.Add(indirect);
  EXPECT_EQ(array.Count(), 3);
  EXPECT_EQ(ValueBytes(array), "[5 1 0 R 1 0 R ]");
  // Item follows the stored reference to the registered object, while RawItem returns the
  // reference itself.
  EXPECT_EQ(array.Item(1), indirect);
  EXPECT_EQ(array.RawItem(1)->Kind(), okReference);
}

TEST(PdfArray, ResolvesReferencesOnlyWithAManager) {
  TPdfXref xref;
  auto* indirect = xref.Register(std::make_unique<TPdfName>("X"));
  TPdfArray withManager(&xref), without(nullptr);
  withManager.Add(indirect);
  // The array accepts the indirect object without a manager, but has no table in which to look up
  // its number. Both Item and FindName therefore answer null here, although an element is present.
  without.Add(indirect);
  EXPECT_EQ(withManager.Item(0), indirect);
  EXPECT_EQ(without.Item(0), nullptr);
  EXPECT_EQ(withManager.FindName("X"), indirect);
  EXPECT_EQ(without.FindName("X"), nullptr);
}

TEST(PdfArray, RemoveNameRemovesTheFirstMatchingNameOnly) {
  TPdfArray array(nullptr);
  array.Add(std::make_unique<TPdfName>("DCTDecode"));
  array.Add(std::make_unique<TPdfName>("FlateDecode"));
  // A text with the same characters stands between the two names to show that only names are
  // compared. The removal takes index 1 and leaves this text and the second name at the end. The
  // differently cased spelling below matches nothing and returns false.
  array.Add(std::make_unique<TPdfText>("FlateDecode"));
  array.Add(std::make_unique<TPdfName>("FlateDecode"));
  EXPECT_FALSE(array.RemoveName("flatedecode"));
  EXPECT_TRUE(array.RemoveName("FlateDecode"));
  EXPECT_EQ(ValueBytes(array), "[/DCTDecode (FlateDecode) /FlateDecode ]");
}

TEST(PdfDictionary, PutOfAnExistingKeyReplacesItAndMovesItToTheEnd) {
  TPdfDictionary dictionary(nullptr);
  dictionary.Put("A", std::make_unique<TPdfNumber>(1));
  dictionary.Put("B", std::make_unique<TPdfNumber>(2));
  // Replacing A puts it behind B, so code that depends on the order of keys must not put an
  // existing key again without expecting the move. The count stays at 2.
  dictionary.Put("A", std::make_unique<TPdfNumber>(3));
  EXPECT_EQ(ValueBytes(dictionary), "<<\r\n/B 2\r\n/A 3\r\n>>");
  EXPECT_EQ(dictionary.Count(), 2);
  dictionary.Remove("B");
  // Removing a key that is absent does nothing and raises no error.
  dictionary.Remove("missing");
  EXPECT_EQ(ValueBytes(dictionary), "<<\r\n/A 3\r\n>>");
}

TEST(PdfDictionary, IndirectValuesAreWrittenAsReferencesAndResolvedThroughTheManager) {
  TPdfXref xref;
  // Six placeholders take the numbers 1 to 6, so the dictionary registered next becomes object 7,
  // the number expected in the reference below.
  for (int i = 0; i < 6; ++i) xref.Register(std::make_unique<TPdfNull>());
  auto* seven = xref.Register(TPdfDictionary::Create(&xref));
  TPdfDictionary withManager(&xref), without(nullptr);
  withManager.Put("Kid", seven);
  without.Put("Kid", seven);
  EXPECT_EQ(ValueBytes(withManager), "<<\r\n/Kid 7 0 R\r\n>>");
  EXPECT_EQ(withManager.Find("Kid"), seven);
  EXPECT_EQ(withManager.DictionaryOf("Kid"), seven);
  EXPECT_EQ(without.Find("Kid"), nullptr);
}

TEST(PdfDictionary, LookupsCompareKeysExactlyAndFindHiddenElements) {
  TPdfDictionary dictionary(nullptr);
  dictionary.Put("Type", std::make_unique<TPdfName>("Font"));
  dictionary.PutHidden("Widths", TPdfArray::Create(nullptr));
  EXPECT_EQ(dictionary.Find("type"), nullptr);
  EXPECT_EQ(dictionary.NameOf("Type")->Value(), "Font");
  // The hidden array is reachable by key like any other element; hiding affects only what is
  // written.
  EXPECT_NE(dictionary.ArrayOf("Widths"), nullptr);
  EXPECT_TRUE(dictionary.Element(1).Hidden());
  EXPECT_EQ(dictionary.NumberOf("Type"), nullptr);  // another kind
  EXPECT_EQ(TypeNameOf(dictionary), "Font");
  // A dictionary without a Type entry gives an empty string, so callers can compare the result
  // without a null check.
  EXPECT_EQ(TypeNameOf(TPdfDictionary(nullptr)), "");
}

TEST(PdfStream, NewStreamHasLengthThenEmptyFilterWithItsManager) {
  TPdfXref xref;
  TPdfStream stream(&xref);
  // The expected bytes of the stream rows above depend on this order, Length before Filter. The
  // manager reaches both the attribute dictionary and the filter array, so references put into
  // either can be resolved.
  ASSERT_EQ(stream.Attributes().Count(), 2);
  EXPECT_EQ(stream.Attributes().Element(0).Key().Value(), "Length");
  EXPECT_EQ(stream.Attributes().Element(1).Key().Value(), "Filter");
  EXPECT_EQ(stream.Attributes().ArrayOf("Filter")->Manager(), &xref);
  EXPECT_EQ(stream.Attributes().Manager(), &xref);
  EXPECT_NE(dynamic_cast<TPdfXObject*>(TPdfImage::Create(nullptr).get()), nullptr);
}

// The error is kept as a reference to its type_info, which is valid for the whole run because
// typeid objects have static lifetime. ExpectErrorOf compares it with the exact dynamic type, so a
// class derived from the expected one does not pass.
struct FailureCase {
  const char* what;
  const std::type_info& error;
  std::string message;
  std::function<void()> call;
};

TEST(PdfObjects, FailuresRaiseTheNamedErrorAndChangeNothing) {
  TPdfXref xref;
  TPdfDictionary dictionary(&xref);
  // The failing Put calls below reuse this key on purpose. If one of them dropped the old value
  // before checking the new one, the bytes compared after the call would differ.
  dictionary.Put("Keep", std::make_unique<TPdfNumber>(1));
  TPdfArray array(&xref);
  // This object lives on the stack and belongs to no container, which is what the case of an
  // object held elsewhere needs. It must also stay direct throughout, since the WriteIndirect case
  // relies on that.
  TPdfNumber direct(4);
  std::ostringstream written;
  const std::string before = ValueBytes(dictionary);
  // The lambdas capture by reference and all rows work on the same objects, so each call has to
  // leave them as it found them for the next row to start from the same state.
  const FailureCase cases[] = {
      {"virtual object made by default", typeid(Exception),
       "virtualObject must be create by CreateVirtual method.", [] { TPdfVirtualObject object; }},
      {"Put without a value", typeid(EPdfInvalidValue), "internal error. wrong object.",
       [&] { dictionary.Put("Keep", nullptr); }},
      {"Put of an empty owner", typeid(EPdfInvalidValue), "internal error. wrong object.",
       [&] { dictionary.Put("Keep", std::unique_ptr<TPdfNumber>()); }},
      {"PutHidden without a value", typeid(EPdfInvalidValue), "internal error. wrong object.",
       [&] { dictionary.PutHidden("Keep", nullptr); }},
      {"Put of a direct object held elsewhere", typeid(EPdfInvalidValue),
       "internal error. wrong object.", [&] { dictionary.Put("Keep", &direct); }},
      {"element without a value", typeid(EPdfInvalidValue), "internal error. wrong object.",
       [] { TPdfDictionaryElement element("K", nullptr, false); }},
      {"array item missing", typeid(EPdfInvalidValue), "internal error. wrong object.",
       [&] { array.Add(static_cast<TPdfObject*>(nullptr)); }},
      {"WriteIndirect of a direct object", typeid(EPdfInvalidOperation),
       "internal error wrong object type", [&] { direct.WriteIndirect(written); }},
      {"WriteIndirect of a reference", typeid(EPdfInvalidOperation),
       "internal error wrong object type",
       [&] { TPdfVirtualObject::CreateVirtual(2)->WriteIndirect(written); }},
      {"AddObject of a reference", typeid(EPdfInvalidOperation), "AddObject --wrong object type.",
       [&] { xref.AddObject(TPdfVirtualObject::CreateVirtual(1)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectErrorOf(c.error, c.call, c.message);
    EXPECT_EQ(ValueBytes(dictionary), before);
    EXPECT_EQ(array.Count(), 0);
    // The count is 1 although nothing was registered: a new table already has one entry, which
    // fits with the first registered object getting number 1.
    EXPECT_EQ(xref.Count(), 1);
    EXPECT_EQ(written.str(), "");
    EXPECT_EQ(direct.Kind(), okDirect);
  }
}

}  // namespace
