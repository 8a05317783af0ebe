/*
 * Builds a PDF document in memory as objects held by a cross-reference table and writes it to a
 * stream on request. NewDocument creates the table, the catalog, the outline root if wanted, the
 * information dictionary and an empty page tree; AddPage then hangs pages under that tree and
 * points the canvas at the newest one. Fonts and external objects go into the same table and are
 * also kept in collections searched by name. The raw pointers to catalog, information, outline
 * root and page tree hold only until DiscardDocument, which NewDocument and the destructor both
 * call.
 */
#include "pdf/PdfDoc.h"

#include <array>

namespace {

constexpr const char* kProducer = "Vellum version 0.9";

}  // namespace

// The page must already have a "Resources" dictionary, as AddPage gives each page it makes,
// because the first lookup is dereferenced without a null test.
TPdfDictionary* ResourceOf(const TPdfDictionary& page, std::string_view kind) {
  return page.DictionaryOf("Resources")->DictionaryOf(kind);
}

// The parent needs its "Kids" array beforehand. "Count" is taken from the array's length, so it is
// the number of direct children; PDF wants the number of leaf pages, and the two agree as long as
// the kids are pages and not further tree nodes.
void AddKid(TPdfDictionary& parent, TPdfDictionary* child) {
  TPdfArray* kids = parent.ArrayOf("Kids");
  kids->Add(child);
  parent.Put("Count", std::make_unique<TPdfNumber>(kids->Count()));
}

TPdfDoc::TPdfDoc() : canvas_(std::make_unique<TPdfCanvas>(this)) {}

// Explicit because implicit destruction runs in reverse order of declaration, which would destroy
// spill_ before xref_ and the streams that still use it.
TPdfDoc::~TPdfDoc() {
  DiscardDocument();
}

// The table owns the dictionary; the pointer returned is only borrowed and ends with the table.
TPdfDictionary* TPdfDoc::NewRegisteredDictionary() {
  return xref_->Register(TPdfDictionary::Create(xref_.get()));
}

void TPdfDoc::MakeCatalog() {
  auto catalog = std::make_unique<TPdfCatalog>();
  TPdfDictionary* dictionary = NewRegisteredDictionary();
  dictionary->Put("Type", std::make_unique<TPdfName>("Catalog"));
  trailer_->Attributes().Put("Root", dictionary);
  catalog->Attach(dictionary);
  catalog_ = AddOwnedObject(std::move(catalog));
}

void TPdfDoc::MakeInfo() {
  TPdfDictionary* dictionary = NewRegisteredDictionary();
  dictionary->Put("Producer", std::make_unique<TPdfText>(kProducer));
  trailer_->Attributes().Put("Info", dictionary);
  auto info = std::make_unique<TPdfInfo>();
  info->Attach(dictionary);
  info_ = AddOwnedObject(std::move(info));
  info_->SetCreationDate(PdfNow());
}

void TPdfDoc::MakePageTree() {
  TPdfDictionary* pages = NewRegisteredDictionary();
  pages->Put("Type", std::make_unique<TPdfName>("Pages"));
  pages->Put("Kids", TPdfArray::Create(xref_.get()));
  pages->Put("Count", std::make_unique<TPdfNumber>(0));
  catalog_->SetPages(pages);
  // The tree stays one level deep: AddPage appends to this node, and a null here is how it
  // recognises that no document is open.
  currentPages_ = pages;
  catalog_->SetPages(currentPages_);
}

void TPdfDoc::NewDocument() {
  DiscardDocument();
  xref_ = TPdfXref::Create();
  header_ = std::make_unique<TPdfHeader>();
  trailer_ = TPdfTrailer::Create(xref_.get());
  xObjects_ = TPdfArray::Create(xref_.get());
  // The catalog comes first because the outline root and the page tree are both entered into it,
  // and because the order of registration decides the object numbers.
  MakeCatalog();
  if (useOutlines_) {
    outlineRoot_ = TPdfOutlineRoot::CreateRoot(*this);
    catalog_->Data()->Put("Outlines", outlineRoot_->Data());
  }
  MakeInfo();
  MakePageTree();
  // Set last, so the getters and RequireDocument keep throwing while the parts above are still
  // being built.
  hasDocument_ = true;
}

TPdfCanvas* TPdfDoc::NewPreviewDocument() {
  NewDocument();
  AddPage();
  canvas_->SwitchOutputOff();
  return canvas_.get();
}

void TPdfDoc::DiscardDocument() {
  // Testing xref_ as well catches a NewDocument that threw halfway: hasDocument_ is still false
  // then, but there are parts to clear.
  if (!hasDocument_ && !xref_) return;
  // Whatever points at registered objects goes before the table that owns them. The loops pop from
  // the back to guarantee last-added-first destruction, an order that vector::clear does not
  // promise.
  xObjects_.reset();
  xObjectNames_.clear();
  while (!fonts_.empty()) fonts_.pop_back();
  while (!ownedObjects_.empty()) ownedObjects_.pop_back();
  xref_.reset();
  spill_.reset();
  header_.reset();
  trailer_.reset();
  info_ = nullptr;
  catalog_ = nullptr;
  outlineRoot_ = nullptr;
  currentPages_ = nullptr;
  // The canvas itself outlives the document and is reused by the next one, so it must let go of
  // the page that has just been destroyed.
  canvas_->ClearPage();
  hasDocument_ = false;
}

void TPdfDoc::AddPage() {
  if (currentPages_ == nullptr) throw EPdfInvalidOperation("AddPage --current pages null.");
  TPdfXref* xref = xref_.get();
  TPdfDictionary* page = NewRegisteredDictionary();
  AddKid(*currentPages_, page);
  page->Put("Type", std::make_unique<TPdfName>("Page"));
  page->Put("Parent", currentPages_);
  const std::array<int32_t, 4> mediaBox = {0, 0, defaultPageWidth_, defaultPageHeight_};
  page->Put("MediaBox", TPdfArray::CreateNumbers(xref, mediaBox));
  // The empty "Font" and "XObject" dictionaries are created up front so that ResourceOf finds them
  // on a page that uses neither.
  TPdfDictionary* resources = page->Put("Resources", TPdfDictionary::Create(xref));
  resources->Put("Font", TPdfDictionary::Create(xref));
  resources->Put("XObject", TPdfDictionary::Create(xref));
  TPdfArray* procSet = resources->Put("ProcSet", TPdfArray::Create(xref));
  for (const char* name : {"PDF", "Text", "ImageC"}) procSet->Add(std::make_unique<TPdfName>(name));
  page->Put("Contents", xref->Register(TPdfStream::Create(xref)));
  canvas_->SetPage(page);
}

void TPdfDoc::SaveToStream(std::ostream& stream) {
  // The first test guards the second, since currentPages_ is null without a document.
  if (!hasDocument_ || currentPages_->ArrayOf("Kids")->Count() == 0) {
    throw EPdfInvalidOperation("SaveToStream --there is no document to save.");
  }
  info_->SetModDate(PdfNow());
  catalog_->StoreOpenAction();
  // The outline mode is the one the document was opened with, whatever UseOutlines says now.
  if (outlineRoot_ != nullptr) outlineRoot_->Store();
  WritePdfFile(stream, *header_, *xref_, *trailer_);
}

TPdfCanvas* TPdfDoc::GetCanvas() {
  if (!hasDocument_) throw EPdfInvalidOperation("GetCanvas --Document is null");
  return canvas_.get();
}

TPdfInfo* TPdfDoc::GetInfo() {
  if (!hasDocument_) throw EPdfInvalidOperation("GetInfo --this method can not use this state..");
  return info_;
}

TPdfCatalog* TPdfDoc::GetRoot() {
  if (!hasDocument_) throw EPdfInvalidOperation("GetRoot --this method can not use this state..");
  return catalog_;
}

TPdfOutlineRoot* TPdfDoc::GetOutlineRoot() {
  if (!hasDocument_) throw EPdfInvalidOperation("GetOutlineRoot --document is null..");
  if (outlineRoot_ == nullptr) {
    throw EPdfInvalidOperation("GetOutlineRoot --not use outline mode..");
  }
  return outlineRoot_;
}

void TPdfDoc::RequireDocument(const char* operation) const {
  if (!hasDocument_) throw EPdfInvalidOperation(std::string(operation) + " --document is null.");
}

TPdfFont* TPdfDoc::CreateFont(const std::string& name) {
  RequireDocument("CreateFont");
  // Looked up before anything is built, so an unknown name leaves no stray font dictionary in the
  // table.
  TPdfFontFactory kind = TPdfFontRegistry::Instance().Find(name);
  if (kind == nullptr) throw Exception("CreateFont --InvalidFontName:" + name);
  std::unique_ptr<TPdfFont> font = kind(*xref_, name);
  // The list only grows while a document is open, so its size is an unused number: the third font
  // finds two entries and becomes F2.
  font->Data()->Put("Name", std::make_unique<TPdfName>("F" + std::to_string(fonts_.size())));
  fonts_.push_back(std::move(font));
  return fonts_.back().get();
}

TPdfFont* TPdfDoc::GetFont(const std::string& name) {
  if (!hasDocument_) throw EPdfInvalidOperation("GetFont --document is null.");
  // CreateFont makes a new font even for a name already in use; this search returns the earliest
  // one.
  for (const auto& font : fonts_) {
    if (font->Name() == name) return font.get();
  }
  return CreateFont(name);
}

void TPdfDoc::RegisterXObject(std::unique_ptr<TPdfObject> object, const std::string& name) {
  RequireDocument("RegisterXObject");
  if (!object) throw EPdfInvalidValue("RegisterXObject --AObject is null");
  // Checked while the caller's pointer still owns the object, so a rejected object is destroyed
  // and never enters the table.
  auto* stream = dynamic_cast<TPdfStream*>(object.get());
  if (stream == nullptr || TypeNameOf(stream->Attributes()) != "XObject") {
    throw EPdfInvalidValue("RegisterXObject --not XObject");
  }
  RegisterXObject(xref_->Register(std::move(object)), name);
}

void TPdfDoc::RegisterXObject(TPdfObject* registered, const std::string& name) {
  RequireDocument("RegisterXObject");
  if (registered == nullptr) throw EPdfInvalidValue("RegisterXObject --AObject is null");
  auto* stream = dynamic_cast<TPdfStream*>(registered);
  if (stream == nullptr || TypeNameOf(stream->Attributes()) != "XObject") {
    throw EPdfInvalidValue("RegisterXObject --not XObject");
  }
  if (stream->Kind() != okIndirect) throw EPdfInvalidOperation("internal error wrong object type");
  // A stream that already has a name is left as it is, so registering it again does nothing, even
  // under a different name.
  if (stream->Attributes().Find("Name") != nullptr) return;
  if (FindXObject(name) != nullptr) {
    throw EPdfInvalidValue("RegisterXObject --dupulicate name: " + name);
  }
  xObjects_->Add(stream);
  stream->Attributes().Put("Name", std::make_unique<TPdfName>(name));
  xObjectNames_.emplace(name, stream);
}

TPdfStream* TPdfDoc::AddImage(const std::string& name, std::unique_ptr<TPdfObject> image) {
  RequireDocument("AddImage");
  // Tested before the table takes the image; left to RegisterXObject, a duplicate would be noticed
  // only after registration.
  if (FindXObject(name) != nullptr) {
    throw Exception("AddImage --the image named " + name + " is already exists..");
  }
  auto* stream = dynamic_cast<TPdfStream*>(image.get());
  const TPdfName* subtype = stream != nullptr ? stream->Attributes().NameOf("Subtype") : nullptr;
  if (subtype == nullptr || subtype->Value() != "Image" ||
      TypeNameOf(stream->Attributes()) != "XObject") {
    throw Exception("AddImage --the image is not valid TPdfImage..");
  }
  // Ownership moves to the table but the object stays where it is, so stream remains valid below.
  RegisterXObject(xref_->Register(std::move(image)), name);
  if (spill_) stream->SpillData(*spill_);
  return stream;
}

TPdfStream* TPdfDoc::FindXObject(std::string_view name) const {
  const auto found = xObjectNames_.find(name);
  return found == xObjectNames_.end() ? nullptr : found->second;
}

TPdfDestination* TPdfDoc::NewDestination() {
  return AddOwnedObject(std::make_unique<TPdfDestination>(this));
}
