#pragma once
// Entry header of the PDF document layer: the document with its page tree and registries,
// the canvas, the dictionary wrappers, fonts, destinations and outlines.
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "pdf/FileSaving.h"
#include "pdf/PdfCanvas.h"
#include "pdf/PdfCatalog.h"
#include "pdf/PdfDestination.h"
#include "pdf/PdfFont.h"
#include "pdf/PdfFonts.h"
#include "pdf/PdfInfo.h"
#include "pdf/PdfOutline.h"
#include "pdf/PdfTypes.h"
#include "pdf/PdfWrapper.h"

enum TPdfCompressionMethod : uint8_t { cmNone };

// The dictionary under the key ("Font" or "XObject") of the page's "Resources".
TPdfDictionary* ResourceOf(const TPdfDictionary& page, std::string_view kind);
// Adds the child to the parent's "Kids" (as a reference) and sets "Count" to their number.
void AddKid(TPdfDictionary& parent, TPdfDictionary* child);

// Every failing call raises the error named in its comment and leaves the document as it
// was, unless the comment says otherwise.
class TPdfDoc {
 public:
  TPdfDoc();
  ~TPdfDoc();
  TPdfDoc(const TPdfDoc&) = delete;
  TPdfDoc& operator=(const TPdfDoc&) = delete;

  // Discards any open document and opens a new one: catalog 1, (outline root 2,) information,
  // page tree root. UseOutlines must be set before.
  void NewDocument();
  // NewDocument, AddPage, canvas output off; returns the canvas.
  TPdfCanvas* NewPreviewDocument();
  // Destroys the open document (every registered object, wrapper, destination, outline entry).
  void DiscardDocument();
  // Appends a page of DefaultPageWidth x DefaultPageHeight and makes it the canvas's page.
  // EPdfInvalidOperation "AddPage --current pages null." without a document.
  void AddPage();
  // Writes the open document as a PDF file (sets ModDate, the open action and the outline
  // keys first). EPdfInvalidOperation "SaveToStream --there is no document to save." without
  // a document or without a page. The document stays open.
  void SaveToStream(std::ostream& stream);

  // EPdfInvalidOperation "GetCanvas --Document is null" without a document.
  TPdfCanvas* GetCanvas();
  // EPdfInvalidOperation "GetInfo --this method can not use this state.." without a document.
  TPdfInfo* GetInfo();
  // EPdfInvalidOperation "GetRoot --this method can not use this state.." without a document.
  TPdfCatalog* GetRoot();
  // EPdfInvalidOperation "GetOutlineRoot --document is null.." / "GetOutlineRoot --not use
  // outline mode.." when the open document was opened without outline mode.
  TPdfOutlineRoot* GetOutlineRoot();

  // A new font of the registered kind, named F0, F1, ... in creation order. Exception
  // "CreateFont --InvalidFontName:NAME" for an unregistered name.
  TPdfFont* CreateFont(const std::string& name);
  // The font made under that name in this document, else CreateFont. EPdfInvalidOperation
  // "GetFont --document is null." without a document.
  TPdfFont* GetFont(const std::string& name);

  // Registers an external object the document takes over under the name ("Name" put into its
  // attributes). EPdfInvalidValue "RegisterXObject --AObject is null", "RegisterXObject --not
  // XObject" (object destroyed) and "RegisterXObject --dupulicate name: NAME" (the object then
  // stays registered, nameless, and is written with the document).
  void RegisterXObject(std::unique_ptr<TPdfObject> object, const std::string& name);
  // The same for an object already registered with this document's cross-reference table.
  void RegisterXObject(TPdfObject* registered, const std::string& name);
  // Registers an image stream ("Type" XObject, "Subtype" Image) under the name and takes it
  // over. Exception "AddImage --the image named NAME is already exists.." or "AddImage --the
  // image is not valid TPdfImage.." (the image is destroyed, the document unchanged).
  TPdfStream* AddImage(const std::string& name, std::unique_ptr<TPdfObject> image);
  // From now on the data of every image added goes to the spill file (taken over until the
  // document is discarded); the file written stays the same.
  void SetSpillFile(std::unique_ptr<TSpillFile> spill) { spill_ = std::move(spill); }

  // The registered external object whose "Name" equals the name, or null. Takes the same
  // time however many objects the document holds.
  TPdfStream* FindXObject(std::string_view name) const;

  // A new destination on the canvas's current page, owned by the document.
  TPdfDestination* NewDestination();

  bool HasDocument() const { return hasDocument_; }
  // Outline mode of the documents opened from now on; an open document keeps the mode it was
  // opened with.
  bool UseOutlines() const { return useOutlines_; }
  void SetUseOutlines(bool value) { useOutlines_ = value; }
  TPdfCompressionMethod CompressionMethod() const { return compressionMethod_; }
  void SetCompressionMethod(TPdfCompressionMethod method) { compressionMethod_ = method; }
  uint16_t DefaultPageWidth() const { return defaultPageWidth_; }
  void SetDefaultPageWidth(uint16_t width) { defaultPageWidth_ = width; }
  uint16_t DefaultPageHeight() const { return defaultPageHeight_; }
  void SetDefaultPageHeight(uint16_t height) { defaultPageHeight_ = height; }

  // Parts of the open document (null when none is open).
  TPdfXref* GetXref() const { return xref_.get(); }
  TPdfTrailer* GetTrailer() const { return trailer_.get(); }
  TPdfDictionary* CurrentPages() const { return currentPages_; }
  TPdfArray* XObjects() const { return xObjects_.get(); }
  const std::vector<std::unique_ptr<TPdfFont>>& Fonts() const { return fonts_; }

  // Hands a wrapper, outline entry or destination to the document, which destroys it on
  // discarding (last added first). Returns the object.
  template <class T>
  T* AddOwnedObject(std::unique_ptr<T> object) {
    T* owned = object.get();
    ownedObjects_.emplace_back(std::move(object));
    return owned;
  }

 private:
  using OwnedObject =
      std::variant<std::unique_ptr<TPdfDictionaryWrapper>, std::unique_ptr<TPdfDestination>>;

  // EPdfInvalidOperation "OPERATION --document is null." without an open document.
  void RequireDocument(const char* operation) const;
  TPdfDictionary* NewRegisteredDictionary();
  void MakeCatalog();
  void MakeInfo();
  void MakePageTree();

  TPdfCatalog* catalog_ = nullptr;
  TPdfDictionary* currentPages_ = nullptr;
  std::unique_ptr<TPdfCanvas> canvas_;
  std::unique_ptr<TPdfHeader> header_;
  std::unique_ptr<TPdfTrailer> trailer_;
  std::unique_ptr<TPdfXref> xref_;
  std::unique_ptr<TSpillFile> spill_;  // discarded after the streams that use it
  TPdfInfo* info_ = nullptr;
  bool hasDocument_ = false;
  std::vector<std::unique_ptr<TPdfFont>> fonts_;
  std::vector<OwnedObject> ownedObjects_;
  TPdfOutlineRoot* outlineRoot_ = nullptr;
  std::unique_ptr<TPdfArray> xObjects_;
  // The names of xObjects_, which a page looks up several times.
  struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string, TPdfStream*, TNameHash, std::equal_to<>> xObjectNames_;
  uint16_t defaultPageWidth_ = 596;
  uint16_t defaultPageHeight_ = 842;
  TPdfCompressionMethod compressionMethod_ = cmNone;
  bool useOutlines_ = false;
};
