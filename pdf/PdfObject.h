#pragma once
// The base of the PDF object model, the scalar objects and the object manager interface.
//
// Ownership: a container (array, dictionary, stream) owns the direct objects it holds; an
// indirect object is owned by the object manager (the cross-reference table) that numbered it,
// and containers hold reference objects (TPdfVirtualObject) in its place.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

enum TPdfObjectKind : uint8_t {
  okDirect,    // written in place wherever it is contained
  okIndirect,  // numbered by the object manager, written once, referred to elsewhere
  okReference  // a TPdfVirtualObject standing for the indirect object of its Number
};

class TPdfObject {
 public:
  TPdfObject() = default;
  virtual ~TPdfObject() = default;
  TPdfObject(const TPdfObject&) = delete;
  TPdfObject& operator=(const TPdfObject&) = delete;

  TPdfObjectKind Kind() const { return kind_; }
  int32_t Number() const { return number_; }
  int32_t Generation() const { return generation_; }

  // Stores the number; a number above 0 makes the object indirect, others leave it direct.
  void AssignNumber(int32_t number);

  // The object's own syntax; the base writes nothing.
  virtual void WriteValue(std::ostream& stream);
  // The value when direct, otherwise the reference text "N G R".
  void WriteTo(std::ostream& stream);
  // The numbered form "N G obj CR LF value CR LF endobj CR LF"; only for indirect objects,
  // else EPdfInvalidOperation "internal error wrong object type" and nothing is written.
  void WriteIndirect(std::ostream& stream);

 protected:
  void SetKind(TPdfObjectKind kind) { kind_ = kind; }

 private:
  TPdfObjectKind kind_ = okDirect;
  int32_t number_ = -1;
  int32_t generation_ = 0;
};

// Stands for an indirect object; containers write it as a reference.
class TPdfVirtualObject : public TPdfObject {
 public:
  // Refused with Exception: a reference needs the number it stands for (CreateVirtual).
  TPdfVirtualObject();
  static std::unique_ptr<TPdfVirtualObject> CreateVirtual(int32_t number);

 private:
  struct FromNumber {};
  TPdfVirtualObject(FromNumber, int32_t number);
};

class TPdfNull : public TPdfObject {
 public:
  void WriteValue(std::ostream& stream) override;
};

class TPdfBoolean : public TPdfObject {
 public:
  explicit TPdfBoolean(bool value = false) : value_(value) {}
  bool Value() const { return value_; }
  void SetValue(bool value) { value_ = value; }
  void WriteValue(std::ostream& stream) override;

 private:
  bool value_;
};

class TPdfNumber : public TPdfObject {
 public:
  explicit TPdfNumber(int32_t value = 0) : value_(value) {}
  int32_t Value() const { return value_; }
  void SetValue(int32_t value) { value_ = value; }
  void WriteValue(std::ostream& stream) override;

 private:
  int32_t value_;
};

class TPdfReal : public TPdfObject {
 public:
  explicit TPdfReal(double value = 0) : value_(value) {}
  double Value() const { return value_; }
  void SetValue(double value) { value_ = value; }
  void WriteValue(std::ostream& stream) override;

 private:
  double value_;
};

// A string object; the value is a byte string in the writer's code page (Windows-1252).
class TPdfText : public TPdfObject {
 public:
  explicit TPdfText(std::string value = {}) : value_(std::move(value)) {}
  const std::string& Value() const { return value_; }
  void SetValue(std::string value) { value_ = std::move(value); }
  void WriteValue(std::ostream& stream) override;

 private:
  std::string value_;
};

// A name object; the value is kept without the leading slash.
class TPdfName : public TPdfObject {
 public:
  explicit TPdfName(std::string value = {}) : value_(std::move(value)) {}
  const std::string& Value() const { return value_; }
  void SetValue(std::string value) { value_ = std::move(value); }
  void WriteValue(std::ostream& stream) override;

 private:
  std::string value_;
};

// Bytes written verbatim (for example a hex string built elsewhere).
class TPdfBinary : public TPdfObject {
 public:
  TPdfBinary() = default;
  explicit TPdfBinary(std::string data) : data_(std::move(data)) {}
  std::string& Data() { return data_; }
  const std::string& Data() const { return data_; }
  void WriteValue(std::ostream& stream) override;

 private:
  std::string data_;
};

// Numbers and owns indirect objects (implemented by TPdfXref).
class TPdfObjectMgr {
 public:
  virtual ~TPdfObjectMgr() = default;

  // Takes over a direct object and numbers it. An object that is not direct (a reference)
  // is refused with EPdfInvalidOperation "AddObject --wrong object type."; nothing is added.
  virtual void AddObject(std::unique_ptr<TPdfObject> object) = 0;
  // The registered object of that number; defined only for numbers handed out.
  virtual TPdfObject* ObjectByNumber(int32_t number) const = 0;

  // AddObject keeping the caller's type; the result stays owned by the manager.
  template <class T>
  T* Register(std::unique_ptr<T> object) {
    T* registered = object.get();
    AddObject(std::move(object));
    return registered;
  }
};
