/*
 * Keeps the open project on disk while it is edited, and reads such folders back later. Signals
 * connected in Watch lead to KeepAbout, which captures the project, writes new pictures and
 * appends the difference from kept_ to the journal; once the journal outgrows its snapshot,
 * Compact starts a new pair. Two slots and two journals alternate by generation, so the previous
 * pair stays while the next is written. Load goes the other way: snapshot, records in sequence,
 * then pictures. Pictures may also be written ahead of their pool entry, with ahead_ shared under
 * aheadMutex_.
 */
#include "editor/SessionStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "editor/Project.h"
#include "editor/ProjectCommands.h"
#include "editor/RecordJson.h"
#include "imaging/JpegCodec.h"

namespace {

using session::Fnv1a;

const QString kStateRunning = QStringLiteral("running");
const QString kStateClosed = QStringLiteral("closed with unsaved work");
// A journal is written into a new snapshot once it is larger than the snapshot, and never
// while it is below this size: the cost of a snapshot spreads over many changes, and reading
// back never replays more than about a snapshot's worth of records.
constexpr qint64 kMinJournalBytes = 64 * 1024;

QJsonObject OptionsJson(const TOptions& o) {
  return {{"LayoutIndex", o.LayoutIndex},   {"Compression", o.Compression},
          {"Sharpness", o.Sharpness},       {"ShowScanInterface", o.ShowScanInterface},
          {"Stretch", o.Stretch},           {"PageHeight", o.PageHeight},
          {"PageWidth", o.PageWidth},       {"Margin", o.Margin},
          {"Grayscale", o.Grayscale},       {"Title", o.Title},
          {"PageResolution", o.PageResolution}, {"Ocr", o.Ocr},
          {"OcrLanguages", o.OcrLanguages}, {"OcrOrientation", o.OcrOrientation}};
}

// Each value falls back to the default of TOptions when its key is missing or of another type, so
// an empty object gives plain defaults. The keys must match those of OptionsJson.
TOptions OptionsFrom(const QJsonObject& j) {
  TOptions o;
  o.LayoutIndex = j["LayoutIndex"].toInt(o.LayoutIndex);
  o.Compression = j["Compression"].toString(o.Compression);
  o.Sharpness = j["Sharpness"].toString(o.Sharpness);
  o.ShowScanInterface = j["ShowScanInterface"].toBool(o.ShowScanInterface);
  o.Stretch = j["Stretch"].toBool(o.Stretch);
  o.PageHeight = j["PageHeight"].toString(o.PageHeight);
  o.PageWidth = j["PageWidth"].toString(o.PageWidth);
  o.Margin = j["Margin"].toString(o.Margin);
  o.Grayscale = j["Grayscale"].toBool(o.Grayscale);
  o.Title = j["Title"].toString(o.Title);
  o.PageResolution = j["PageResolution"].toString(o.PageResolution);
  o.Ocr = j["Ocr"].toBool(o.Ocr);
  o.OcrLanguages = j["OcrLanguages"].toString(o.OcrLanguages);
  o.OcrOrientation = j["OcrOrientation"].toBool(o.OcrOrientation);
  return o;
}

QString PicturePath(const QString& folder, int id) {
  return folder + QStringLiteral("pictures/%1.jpg").arg(id);
}

// Not "*.jpg", so that a picture written ahead is never taken for a kept one until it is
// renamed to its id.
QString AheadPath(const QString& folder, quint64 serial) {
  return folder + QStringLiteral("pictures/ahead-%1").arg(serial);
}

// Only the parity of the generation enters the name: 6 gives slot-0.json, 7 gives slot-1.json and
// 8 gives slot-0.json again. Writing a new slot therefore leaves the one before it untouched.
QString SlotPath(const QString& folder, qint64 generation) {
  return folder + QStringLiteral("slot-%1.json").arg(generation % 2);
}

QString JournalPath(const QString& folder, qint64 generation) {
  return folder + QStringLiteral("journal-%1.log").arg(generation % 2);
}

// The picture kept as `id`, checked against its recorded size and checksum.
TProjectPicture ReadPicture(const QString& folder, const QJsonObject& record, QString& problem) {
  const int id = record["Id"].toInt();
  QFile file(PicturePath(folder, id));
  if (!file.open(QIODevice::ReadOnly)) {
    problem = QObject::tr("picture %1 is missing (%2)").arg(id).arg(file.errorString());
    return {};
  }
  const QByteArray bytes = file.readAll();
  // The checksum is kept as hexadecimal text because a JSON number cannot be relied on to hold 64
  // unsigned bits exactly. The size is compared first, which spares the checksum for a file that
  // was cut short.
  if (bytes.size() != record["Size"].toInteger() ||
      Fnv1a(bytes.constData(), bytes.size()) != record["Hash"].toString().toULongLong(nullptr, 16)) {
    problem = QObject::tr("picture %1 is incomplete or damaged").arg(id);
    return {};
  }
  TJPEGImage jpeg;
  jpeg.Width = record["Width"].toInt();
  jpeg.Height = record["Height"].toInt();
  jpeg.Quality = record["Quality"].toInt(75);
  jpeg.Data.assign(bytes.begin(), bytes.end());
  return TProjectPicture(TPicture(std::move(jpeg)));
}

// Negative turns are brought into 0 to 3: -1 % 4 is -1 in C++, and (-1 + 4) % 4 gives 3 clockwise
// turns. Likewise 5 gives 1.
TProjectPicture Turned(TProjectPicture picture, int turns) {
  for (int t = 0; t < (turns % 4 + 4) % 4; ++t) picture = picture.RotatedClockwise();
  return picture;
}

// Without a readable snapshot the pool is rebuilt from the picture files that decode whole,
// in the order they entered the pool.
void RecoverPictures(const QString& folder, TSessionContent& content) {
  QDir pictures(folder + QStringLiteral("pictures"));
  QStringList names = pictures.entryList({QStringLiteral("*.jpg")}, QDir::Files);
  // Compared as numbers, since by text 10.jpg would come before 9.jpg.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return a.section(u'.', 0, 0).toInt() < b.section(u'.', 0, 0).toInt();
  });
  int lost = 0;
  for (const QString& name : names) {
    try {
      TJPEGImage jpeg = ReadJpegFile(QFile::encodeName(pictures.filePath(name)).toStdString());
      content.Pool.push_back({TProjectPicture(TPicture(std::move(jpeg))), true});
    } catch (const Exception&) {
      ++lost;
    }
  }
  if (lost > 0) {
    content.Problems << QObject::tr("%n picture(s) were incomplete and could not be restored.",
                                    nullptr, lost);
  }
  // Without a snapshot there is no Changed value to read, so the folder's modification time is
  // taken; FindStale sorts by it.
  content.Changed = QFileInfo(folder).lastModified();
}

// What the session holds of each record, pictures by id. The store compares these with the
// project after every change, so that a record carries only what changed.
struct TKeptPage {
  QColor Colour;
  QSize Surface;
  int FrameHeight = 0;
  bool Alive = true;
  int Position = 0;
  // Equality decides in ChangesOf whether a record is written, so a field that is to come back
  // after a restart has to be a member here and also appear in Json and Resolved.
  friend bool operator==(const TKeptPage&, const TKeptPage&) = default;
  QJsonObject Json() const {
    return {{"Colour", Colour.name(QColor::HexArgb)}, {"Width", Surface.width()},
            {"Height", Surface.height()},           {"FrameHeight", FrameHeight},
            {"Alive", Alive},                       {"Position", Position}};
  }
};

struct TKeptImage {
  int Page = 0;
  int Picture = -1;
  int Turns = 0;
  QRect Bounds;
  bool Alive = true;
  friend bool operator==(const TKeptImage&, const TKeptImage&) = default;
  QJsonObject Json() const {
    return {{"Page", Page},
            {"Picture", Picture},
            {"Turns", Turns},
            {"Bounds", RectJson(Bounds)},
            {"Alive", Alive}};
  }
};

struct TKeptLabel {
  int Page = 0;
  QString Caption;
  TFont Font;
  QRect Bounds;
  bool Alive = true;
  friend bool operator==(const TKeptLabel&, const TKeptLabel&) = default;
  QJsonObject Json() const {
    return {{"Page", Page},
            {"Caption", Caption},
            {"Font", FontJson(Font)},
            {"Bounds", RectJson(Bounds)},
            {"Alive", Alive}};
  }
};

struct TKeptEntry {
  int Picture = -1;
  int Turns = 0;
  bool Alive = true;
  friend bool operator==(const TKeptEntry&, const TKeptEntry&) = default;
  QJsonObject Json() const { return {{"Picture", Picture}, {"Turns", Turns}, {"Alive", Alive}}; }
};

template <typename Kept>
QJsonArray AllOf(const std::vector<Kept>& records) {
  QJsonArray all;
  for (const Kept& record : records) all.append(record.Json());
  return all;
}

// The records of `now` that differ from `before` or are new, each with its "Index".
template <typename Kept>
QJsonArray ChangesOf(const std::vector<Kept>& before, const std::vector<Kept>& now) {
  // With three records before and four now, of which record 1 was changed, the result holds the
  // records with Index 1 and 3. Records that are gone from the end of `now` do not show here;
  // RecordOf gives the new length in Counts.
  QJsonArray changes;
  for (size_t i = 0; i < now.size(); ++i) {
    if (i < before.size() && before[i] == now[i]) continue;
    QJsonObject record = now[i].Json();
    record.insert(QStringLiteral("Index"), static_cast<int>(i));
    changes.append(record);
  }
  return changes;
}

// What a record says about the change that is not an operation of the undo stack.
QJsonObject Named(const QString& operation) {
  return {{"Operation", operation}};
}

QString Now() {
  return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// The project as read back: the snapshot's JSON records with the journal's records replayed
// over them, pictures still by id.
struct TReadState {
  bool Saved = false;
  QString Changed;
  int Zoom = 20;
  QJsonArray Current;
  QJsonObject Options;
  std::vector<QJsonObject> Pages;
  std::vector<QJsonObject> Images;
  std::vector<QJsonObject> Labels;
  std::vector<QJsonObject> Pool;
  std::map<int, QJsonObject> Pictures;
};

// The values a snapshot always holds and a record holds when they changed.
void TakeValues(TReadState& state, const QJsonObject& body) {
  if (body.contains(QLatin1String("Saved"))) state.Saved = body["Saved"].toBool();
  if (body.contains(QLatin1String("Changed"))) state.Changed = body["Changed"].toString();
  if (body.contains(QLatin1String("Zoom"))) state.Zoom = std::max(1, body["Zoom"].toInt(20));
  if (body.contains(QLatin1String("Current"))) state.Current = body["Current"].toArray();
  if (body.contains(QLatin1String("Options"))) state.Options = body["Options"].toObject();
  for (const QJsonValue& value : body["Pictures"].toArray()) {
    state.Pictures[value.toObject()["Id"].toInt()] = value.toObject();
  }
}

std::vector<QJsonObject> ObjectsOf(const QJsonValue& array) {
  std::vector<QJsonObject> objects;
  for (const QJsonValue& value : array.toArray()) objects.push_back(value.toObject());
  return objects;
}

TReadState FromSnapshot(const QJsonObject& body) {
  TReadState state;
  TakeValues(state, body);
  state.Pages = ObjectsOf(body["Pages"]);
  state.Images = ObjectsOf(body["Images"]);
  state.Labels = ObjectsOf(body["Labels"]);
  state.Pool = ObjectsOf(body["Pool"]);
  return state;
}

void ReplayChanges(std::vector<QJsonObject>& records, const QJsonArray& counts, int kind,
                   const QJsonValue& changes) {
  // Without Counts the array is empty and the length stays. The resize comes before the changes,
  // since a new record's Index lies beyond the old length: growing from 3 to 4 makes room for
  // Index 3. The clamp keeps a negative count at 0 and a huge one at 16,777,216.
  if (kind < counts.size()) {
    records.resize(static_cast<size_t>(std::clamp(counts.at(kind).toInt(), 0, 1 << 24)));
  }
  for (const QJsonValue& value : changes.toArray()) {
    const QJsonObject record = value.toObject();
    const int index = record["Index"].toInt(-1);
    if (index >= 0 && static_cast<size_t>(index) < records.size()) {
      records[static_cast<size_t>(index)] = record;
    }
  }
}

void Replay(TReadState& state, const QJsonObject& record) {
  TakeValues(state, record);
  const QJsonArray counts = record["Counts"].toArray();
  // The places 0 to 3 follow the order in which RecordOf writes Counts: pages, images, labels,
  // pool.
  ReplayChanges(state.Pages, counts, 0, record["Pages"]);
  ReplayChanges(state.Images, counts, 1, record["Images"]);
  ReplayChanges(state.Labels, counts, 2, record["Labels"]);
  ReplayChanges(state.Pool, counts, 3, record["Pool"]);
}

// The records of `state` with their pictures read and checked; what is lost is named.
TSessionContent Resolved(const QString& folder, const TReadState& state) {
  TSessionContent content;
  content.Saved = state.Saved;
  content.Changed = QDateTime::fromString(state.Changed, Qt::ISODateWithMs);
  content.Zoom = state.Zoom;
  content.Options = OptionsFrom(state.Options);

  std::unordered_map<int, TProjectPicture> pictures;
  for (const auto& [id, record] : state.Pictures) {
    QString problem;
    TProjectPicture picture = ReadPicture(folder, record, problem);
    if (picture.Empty()) {
      content.Problems << QObject::tr("A scanned or imported picture could not be restored: %1.")
                              .arg(problem);
      continue;
    }
    pictures.emplace(id, std::move(picture));
  }
  // Gives an empty picture for an unknown id, for -1 and for a picture that failed its check. The
  // file holds the source without its turns, so the recorded turns are applied again here.
  const auto pictureOf = [&pictures](const QJsonObject& o) {
    const auto found = pictures.find(o["Picture"].toInt(-1));
    return found == pictures.end() ? TProjectPicture() : Turned(found->second, o["Turns"].toInt());
  };
  for (const QJsonObject& o : state.Pool) content.Pool.push_back({pictureOf(o), o["Alive"].toBool(true)});
  for (const QJsonObject& o : state.Pages) {
    PageRecord page;
    page.Colour = QColor::fromString(o["Colour"].toString());
    page.Surface = QSize(o["Width"].toInt(), o["Height"].toInt());
    page.FrameHeight = o["FrameHeight"].toInt();
    page.Alive = o["Alive"].toBool(true);
    page.Position = o["Position"].toInt();
    content.Pages.push_back(page);
  }
  const int pageCount = static_cast<int>(content.Pages.size());
  int lostImages = 0;
  for (const QJsonObject& o : state.Images) {
    PlacedImageRecord image;
    // A page number outside the pages read is pulled into range: with 3 pages, 7 becomes 2. With
    // no pages at all both bounds are 0.
    image.Page = std::clamp(o["Page"].toInt(), 0, std::max(0, pageCount - 1));
    image.Picture = pictureOf(o);
    image.Bounds = RectFromJson(o["Bounds"]);
    image.Alive = o["Alive"].toBool(true);
    // A placed image whose picture was lost stays as a record, so that later indices hold,
    // but is not shown or exported.
    if (image.Picture.Empty() && image.Alive) {
      image.Alive = false;
      ++lostImages;
    }
    content.Images.push_back(std::move(image));
  }
  if (lostImages > 0) {
    content.Problems << QObject::tr("%n placed image(s) lost their picture and were left out.",
                                    nullptr, lostImages);
  }
  for (const QJsonObject& o : state.Labels) {
    TextLabelRecord label;
    label.Page = std::clamp(o["Page"].toInt(), 0, std::max(0, pageCount - 1));
    label.Caption = o["Caption"].toString();
    label.Font = FontFromJson(o["Font"].toObject());
    label.Bounds = RectFromJson(o["Bounds"]);
    label.Alive = o["Alive"].toBool(true);
    content.Labels.push_back(std::move(label));
  }
  // An index that points at no record becomes -1. So does an entry missing from Current, as
  // QJsonArray::at gives an undefined value beyond the end.
  const auto selection = [&state](int i, size_t count) {
    const int v = state.Current.at(i).toInt(-1);
    return v >= 0 && static_cast<size_t>(v) < count ? v : -1;
  };
  content.CurrentPage = selection(0, content.Pages.size());
  content.CurrentImage = selection(1, content.Images.size());
  content.CurrentLabel = selection(2, content.Labels.size());
  return content;
}

// Invalid JSON and a JSON array both end as an empty object, which Load takes as unreadable.
QJsonObject ObjectOf(const QByteArray& json) {
  const QJsonDocument document = QJsonDocument::fromJson(json);
  return document.isObject() ? document.object() : QJsonObject();
}

}  // namespace

// The project as plain values, in the form that goes to disk. The one in kept_ stands for what the
// files already hold; a fresh one from Capture is compared with it to find what changed.
struct TSessionStore::TKeptState {
  std::vector<TKeptPage> Pages;
  std::vector<TKeptImage> Images;
  std::vector<TKeptLabel> Labels;
  std::vector<TKeptEntry> Pool;
  int Zoom = 0;
  std::array<int, 3> Current{-1, -1, -1};
  QJsonObject Options;
  bool Saved = false;
};

int TSessionContent::AlivePages() const {
  return static_cast<int>(
      std::count_if(Pages.begin(), Pages.end(), [](const PageRecord& p) { return p.Alive; }));
}

int TSessionContent::PoolPictures() const {
  return static_cast<int>(std::count_if(Pool.begin(), Pool.end(), [](const PoolEntry& e) {
    return e.Alive && !e.Picture.Empty();
  }));
}

QString TSessionStore::DefaultRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
         QStringLiteral("/sessions");
}

// Creates the folder and takes its lock. active_ becomes true only when both succeed; while it is
// false KeepAbout, Compact and WriteAhead do nothing, and editing goes on without files. The
// folder's name is the UTC time followed by eight hexadecimal digits of a random id, which keeps
// apart programs started in the same second.
TSessionStore::TSessionStore(const QString& root) : kept_(std::make_unique<TKeptState>()) {
  const QString id = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss-")) +
                     QUuid::createUuid().toString(QUuid::Id128).left(8);
  folder_ = root + u'/' + id + u'/';
  if (!QDir().mkpath(folder_ + QStringLiteral("pictures"))) {
    Fail(tr("Cannot create the session folder \"%1\"; this session is kept in memory only.")
             .arg(QDir::toNativeSeparators(folder_)));
    return;
  }
  lock_ = std::make_unique<QLockFile>(folder_ + QStringLiteral("lock"));
  // Age never makes this lock stale, so a session that stays open for days keeps it. QLockFile
  // still recognises a lock whose process is gone.
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    Fail(tr("Cannot lock the session folder \"%1\"; this session is kept in memory only.")
             .arg(QDir::toNativeSeparators(folder_)));
    return;
  }
  active_ = true;
}

TSessionStore::~TSessionStore() = default;

// Keeps and reports the first failure only, so a disk that stays full brings one message and not
// one for each change. active_ is left alone, and later changes are still attempted.
void TSessionStore::Fail(const QString& message) {
  if (!error_.isEmpty()) return;
  error_ = message;
  emit Failed(message);
}

// The operation that brought the undo stack to `index`, as its command describes it: the
// command run or redone, or the one undone.
QJsonObject TSessionStore::CommandAt(int index) {
  const QUndoStack& stack = project_->UndoStack();
  // Undo moves the index down onto the command undone, while a run or redo leaves it one past the
  // command. From 3 to 2 gives command 2, marked Undone; from 2 to 3 gives command 2 as well.
  // QUndoStack returns null for a position without a command, and the record then carries no
  // operation.
  const bool back = index < undoIndex_;
  undoIndex_ = index;
  const auto* command = dynamic_cast<const TProjectCommand*>(stack.command(back ? index : index - 1));
  if (command == nullptr) return {};
  QJsonObject about = command->Description();
  if (back) about.insert(QLatin1String("Undone"), true);
  return about;
}

// Project and options are kept by address and read at every capture, so they must outlive their
// use here. The Compact at the end writes the first snapshot and opens the journal; before that
// there is nothing a record could build on.
void TSessionStore::Watch(Project& project, const TOptions& options) {
  project_ = &project;
  options_ = &options;
  undoIndex_ = project.UndoStack().index();
  // While paused, neither saved_ nor the files are touched. CommandAt still runs, as it is
  // evaluated for the argument, so undoIndex_ is right for the first change after the pause.
  const auto changed = [this](const QJsonObject& about) {
    if (paused_) return;
    saved_ = false;
    KeepAbout(about);
  };
  connect(&project.UndoStack(), &QUndoStack::indexChanged, this,
          [this, changed](int index) { changed(CommandAt(index)); });
  connect(&project, &Project::PoolEntryAdded, this,
          [changed] { changed(Named("AddPoolEntry")); });
  connect(&project, &Project::PoolEntryChanged, this,
          [changed] { changed(Named("PoolEntryChanged")); });
  connect(&project, &Project::ZoomChanged, this, [changed] { changed(Named("ZoomChanged")); });
  Compact();
}

// All that happened during the pause goes into one record, because the difference is taken against
// the state last kept.
void TSessionStore::SetPaused(bool paused) {
  paused_ = paused;
  if (!paused_) Keep(QStringLiteral("Restore"));
}

// Ids count up from 0 in order of first sight and index pictures_, written_, listed_ and hashes_,
// which must grow together. The address of Source() identifies a picture, so pictures with the
// same source share one id and one file, whatever their turns.
int TSessionStore::PictureId(const TProjectPicture& picture) {
  if (picture.Empty()) return -1;
  const void* key = &picture.Source();
  const auto found = ids_.find(key);
  if (found != ids_.end()) return found->second;
  const int id = static_cast<int>(pictures_.size());
  ids_.emplace(key, id);
  pictures_.push_back(picture);
  written_.push_back(false);
  listed_.push_back(false);
  hashes_.emplace_back();
  return id;
}

// Held by whoever wrote the picture ahead until its pool entry took the file, if ever.
class TSessionStore::TAheadFile {
 public:
  TAheadFile(TSessionStore& store, const void* key, quint64 serial)
      : store_(store), key_(key), serial_(serial) {}
  // Removes the file only while it is still registered under this serial; once TakeAhead has
  // claimed it, this has no effect. The store must still exist at this point.
  ~TAheadFile() { store_.DropAhead(key_, serial_); }
  TAheadFile(const TAheadFile&) = delete;
  TAheadFile& operator=(const TAheadFile&) = delete;

 private:
  TSessionStore& store_;
  const void* key_;
  quint64 serial_;
};

// Writes a picture before it has an id. The address of its buffer is the key, so the same buffer
// must reach TakeAhead for the file to be used; a copy at another address is written as usual. The
// disk work runs outside aheadMutex_, so that other threads are not held up by it. An empty result
// only means that nothing was prepared.
TSessionStore::TWrittenAhead TSessionStore::WriteAhead(const TJPEGImage& jpeg) {
  const void* key = jpeg.Data.data();
  const auto size = static_cast<qsizetype>(jpeg.Data.size());
  quint64 serial = 0;
  {
    const std::lock_guard lock(aheadMutex_);
    if (!active_ || closing_ || size == 0) return {};
    serial = ++aheadSerial_;
    // Counted before the lock is released, so that CloseNormally waits for this write before it
    // removes the folder.
    ++writingAhead_;
  }
  const QString path = AheadPath(folder_, serial);
  const char* data = reinterpret_cast<const char*>(jpeg.Data.data());
  const bool written = session::WriteDurably(path, data, size).isEmpty();
  const QString hash = written ? QString::number(Fnv1a(data, size), 16) : QString();
  QString displaced;
  bool kept = false;
  {
    const std::lock_guard lock(aheadMutex_);
    --writingAhead_;
    if (written && !closing_) {
      // An entry left under the same address belongs to bytes that are gone by now.
      const auto old = ahead_.find(key);
      if (old != ahead_.end()) displaced = AheadPath(folder_, old->second.Serial);
      ahead_.insert_or_assign(key, TAhead{serial, size, hash});
      kept = true;
    }
  }
  aheadDone_.notify_all();
  if (!displaced.isEmpty()) QFile::remove(displaced);
  if (!kept) {
    if (written) QFile::remove(path);
    return {};
  }
  return std::make_shared<const TAheadFile>(*this, key, serial);
}

void TSessionStore::DropAhead(const void* key, quint64 serial) {
  {
    const std::lock_guard lock(aheadMutex_);
    const auto found = ahead_.find(key);
    // If serial 4 was displaced by serial 5 at the same address, the holder of 4 finds 5 here and
    // must not remove it.
    if (found == ahead_.end() || found->second.Serial != serial) return;  // taken or displaced
    ahead_.erase(found);
  }
  QFile::remove(AheadPath(folder_, serial));
}

// The file written ahead for these very bytes becomes picture `id`; false when there is none
// or it cannot be renamed (it is removed then, and the picture written as any other).
bool TSessionStore::TakeAhead(int id, const TJPEGImage& jpeg) {
  TAhead ahead;
  {
    const std::lock_guard lock(aheadMutex_);
    const auto found = ahead_.find(jpeg.Data.data());
    if (found == ahead_.end()) return false;
    ahead = found->second;
    // Taken out before the rename, so that DropAhead no longer finds the entry when the holder
    // goes, and the file stays with the picture.
    ahead_.erase(found);
  }
  const QString staged = AheadPath(folder_, ahead.Serial);
  if (ahead.Size != static_cast<qsizetype>(jpeg.Data.size()) ||
      std::rename(QFile::encodeName(staged).constData(),
                  QFile::encodeName(PicturePath(folder_, id)).constData()) != 0) {
    QFile::remove(staged);
    return false;
  }
  written_[static_cast<size_t>(id)] = true;
  hashes_[static_cast<size_t>(id)] = ahead.Hash;
  ++takenAhead_;
  return true;
}

// A failure leaves written_ false, so the next WritePictures tries this id again, and PicturesJson
// leaves the picture out until then.
bool TSessionStore::WritePicture(int id, const TProjectPicture& picture) {
  const TJPEGImage* jpeg = picture.Source().Jpeg();
  if (jpeg == nullptr) {
    Fail(tr("Picture %1 is no JPEG picture and cannot be kept in the session.").arg(id));
    return false;
  }
  if (TakeAhead(id, *jpeg)) return true;
  const QString path = PicturePath(folder_, id);
  const QString reason =
      session::WriteDurably(path, reinterpret_cast<const char*>(jpeg->Data.data()),
                            static_cast<qsizetype>(jpeg->Data.size()));
  if (!reason.isEmpty()) {
    Fail(tr("Cannot keep the picture \"%1\" of this session: %2. Export your work to be safe.")
             .arg(QDir::toNativeSeparators(path), reason));
    return false;
  }
  written_[static_cast<size_t>(id)] = true;
  hashes_[static_cast<size_t>(id)] =
      QString::number(Fnv1a(reinterpret_cast<const char*>(jpeg->Data.data()),
                            static_cast<qsizetype>(jpeg->Data.size())),
                      16);
  return true;
}

bool TSessionStore::WritePictures() {
  bool ok = true;
  for (size_t id = 0; id < pictures_.size(); ++id) {
    // WritePicture stands on the left of &&, so after one failure the remaining pictures are still
    // written; with `ok` first they would be skipped.
    if (!written_[id]) ok = WritePicture(static_cast<int>(id), pictures_[id]) && ok;
  }
  return ok;
}

// Pictures get their ids here, in the order the pool and then the placed images name them.
TSessionStore::TKeptState TSessionStore::Capture() {
  // Does more than read: PictureId registers pictures seen for the first time. Capture therefore
  // has to run before WritePictures, which writes what was registered.
  const Project& p = *project_;
  TKeptState state;
  state.Pool.reserve(static_cast<size_t>(p.PoolCount()));
  for (int e = 0; e < p.PoolCount(); ++e) {
    const PoolEntry& entry = p.Pool(e);
    state.Pool.push_back({PictureId(entry.Picture), entry.Picture.QuarterTurns(), entry.Alive});
  }
  state.Pages.reserve(static_cast<size_t>(p.PageCount()));
  for (int i = 0; i < p.PageCount(); ++i) {
    const PageRecord& page = p.Page(i);
    state.Pages.push_back({page.Colour, page.Surface, page.FrameHeight, page.Alive, page.Position});
  }
  state.Images.reserve(static_cast<size_t>(p.ImageCount()));
  for (int i = 0; i < p.ImageCount(); ++i) {
    const PlacedImageRecord& image = p.Image(i);
    state.Images.push_back({image.Page, PictureId(image.Picture), image.Picture.QuarterTurns(),
                            image.Bounds, image.Alive});
  }
  state.Labels.reserve(static_cast<size_t>(p.LabelCount()));
  for (int i = 0; i < p.LabelCount(); ++i) {
    const TextLabelRecord& label = p.Label(i);
    state.Labels.push_back({label.Page, label.Caption, label.Font, label.Bounds, label.Alive});
  }
  state.Zoom = p.ZoomPercent();
  state.Current = {p.CurrentPage(), p.CurrentImage(), p.CurrentLabel()};
  state.Options = OptionsJson(*options_);
  state.Saved = saved_;
  return state;
}

// The written pictures, those listed before as well when `all`.
QJsonArray TSessionStore::PicturesJson(bool all) const {
  QJsonArray pictures;
  for (size_t id = 0; id < pictures_.size(); ++id) {
    const TJPEGImage* jpeg = pictures_[id].Source().Jpeg();
    // A picture that is not on disk yet is left out, since a record must not name a file that is
    // not there. It is listed by the first record after its write succeeds, because listed_ is
    // still false.
    if (jpeg == nullptr || !written_[id] || (listed_[id] && !all)) continue;
    pictures.append(QJsonObject{{"Id", static_cast<int>(id)},
                                {"Width", jpeg->Width},
                                {"Height", jpeg->Height},
                                {"Quality", jpeg->Quality},
                                {"Size", static_cast<qint64>(jpeg->Data.size())},
                                {"Hash", hashes_[id]}});
  }
  return pictures;
}

// Called only after a record or snapshot was written. Marked earlier, a picture would count as
// known after a failed write, and no later record would list it.
void TSessionStore::MarkListed() {
  for (size_t id = 0; id < pictures_.size(); ++id) listed_[id] = listed_[id] || written_[id];
}

QByteArray TSessionStore::SnapshotOf(const TKeptState& kept, bool saved, const QString& stateName) {
  const QJsonObject body{{"State", stateName},
                         {"Saved", saved},
                         {"Changed", Now()},
                         {"Zoom", kept.Zoom},
                         {"Current", QJsonArray{kept.Current[0], kept.Current[1], kept.Current[2]}},
                         {"Options", kept.Options},
                         {"Pictures", PicturesJson(true)},
                         {"Pool", AllOf(kept.Pool)},
                         {"Pages", AllOf(kept.Pages)},
                         {"Images", AllOf(kept.Images)},
                         {"Labels", AllOf(kept.Labels)}};
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QByteArray TSessionStore::Snapshot(bool saved, const QString& state) {
  return SnapshotOf(Capture(), saved, state);
}

// What changed from the kept state to `now`; empty when nothing did.
QByteArray TSessionStore::RecordOf(const TKeptState& now, const QJsonObject& about) const {
  const TKeptState& before = *kept_;
  QJsonObject record;
  const auto add = [&record](const char* key, const QJsonArray& changes) {
    if (!changes.isEmpty()) record.insert(QLatin1String(key), changes);
  };
  add("Pages", ChangesOf(before.Pages, now.Pages));
  add("Images", ChangesOf(before.Images, now.Images));
  add("Labels", ChangesOf(before.Labels, now.Labels));
  add("Pool", ChangesOf(before.Pool, now.Pool));
  add("Pictures", PicturesJson(false));
  if (now.Pages.size() != before.Pages.size() || now.Images.size() != before.Images.size() ||
      now.Labels.size() != before.Labels.size() || now.Pool.size() != before.Pool.size()) {
    record.insert(QLatin1String("Counts"),
                  QJsonArray{static_cast<qint64>(now.Pages.size()),
                             static_cast<qint64>(now.Images.size()),
                             static_cast<qint64>(now.Labels.size()),
                             static_cast<qint64>(now.Pool.size())});
  }
  if (now.Zoom != before.Zoom) record.insert(QLatin1String("Zoom"), now.Zoom);
  if (now.Current != before.Current) {
    record.insert(QLatin1String("Current"),
                  QJsonArray{now.Current[0], now.Current[1], now.Current[2]});
  }
  if (now.Options != before.Options) record.insert(QLatin1String("Options"), now.Options);
  if (now.Saved != before.Saved) record.insert(QLatin1String("Saved"), now.Saved);
  // The description alone makes no record: a signal that leaves all values equal adds nothing to
  // the journal. The time is inserted after this test, as it would otherwise turn every call into
  // a change.
  if (record.isEmpty()) return {};
  for (auto it = about.begin(); it != about.end(); ++it) record.insert(it.key(), it.value());
  record.insert(QLatin1String("Changed"), Now());
  return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

// A snapshot that cannot be written leaves the journal going on as it was (unless it was
// given up already); a journal that cannot be started afresh makes the next change try again.
bool TSessionStore::WriteSnapshot(TKeptState kept, const QString& stateName, qint64 sequence) {
  // The new generation goes into the slot of the one before last, and generation_ moves on only
  // after that write. A failure thus leaves the current slot and journal in use.
  const qint64 generation = generation_ + 1;
  const QByteArray frame = session::SlotFrame(sequence, SnapshotOf(kept, kept.Saved, stateName));
  QString reason = session::WriteDurably(SlotPath(folder_, generation), frame.constData(),
                                         frame.size());
  if (reason.isEmpty()) {
    sequence_ = sequence;
    generation_ = generation;
    // A frame of 20,000 bytes gives the minimum of 65,536; one of 300,000 bytes gives 300,000.
    compactAt_ = std::max(kMinJournalBytes, static_cast<qint64>(frame.size()));
    MarkListed();
    *kept_ = std::move(kept);
    // Emptied only now that the slot of the same number has been replaced; until then these
    // records still continued the snapshot in it.
    reason = journal_.Restart(JournalPath(folder_, generation));
    mustCompact_ = !reason.isEmpty();
  }
  if (reason.isEmpty()) return true;
  Fail(tr("Cannot keep this session in \"%1\": %2. Export your work to be safe.")
           .arg(QDir::toNativeSeparators(folder_), reason));
  return false;
}

// Appends the difference between kept_ and `now`. No difference counts as success and uses up no
// sequence number. kept_ itself is left to the caller, and sequence_ moves only with a frame that
// was written, so that Load meets no gap between records.
bool TSessionStore::Append(const TKeptState& now, const QJsonObject& about) {
  const QByteArray record = RecordOf(now, about);
  if (record.isEmpty()) return true;
  const QString reason = journal_.Append(sequence_ + 1, record);
  if (!reason.isEmpty()) {
    // The change goes into the next snapshot, which starts a journal of its own.
    mustCompact_ = true;
    Fail(tr("Cannot keep this session in \"%1\": %2. Export your work to be safe.")
             .arg(QDir::toNativeSeparators(folder_), reason));
    return false;
  }
  ++sequence_;
  MarkListed();
  return true;
}

bool TSessionStore::Compact(const QJsonObject& about, const QString& stateName) {
  if (!active_ || project_ == nullptr) return false;
  TKeptState now = Capture();
  const bool pictures = WritePictures();
  // The snapshot takes the number of the journal's last record, the change that led to it
  // appended first, so that the older snapshot and its journal still lead up to this one.
  const bool continued = !mustCompact_ && journal_.Open() && Append(now, about);
  // If the last record was 41, the change that led here is appended as 42 and the snapshot takes
  // 42 too; the next record is 43. If the journal cannot take the change, the snapshot alone
  // carries 42.
  const qint64 sequence = continued ? sequence_ : sequence_ + 1;
  return WriteSnapshot(std::move(now), stateName, sequence) && pictures;
}

bool TSessionStore::Compact() {
  return Compact(Named("Compact"), kStateRunning);
}

bool TSessionStore::Keep(const QString& operation) {
  return KeepAbout(Named(operation));
}

// The path of an ordinary change. Returns false when the store is not active or when a picture,
// the record or a due snapshot could not be written. A journal that failed or is closed is left
// behind by writing a snapshot instead, which opens a fresh one.
bool TSessionStore::KeepAbout(const QJsonObject& about) {
  if (!active_ || project_ == nullptr) return false;
  if (mustCompact_ || !journal_.Open()) return Compact(about, kStateRunning);
  // Every new picture gets its id and is written before the record that lists it.
  TKeptState now = Capture();
  const bool pictures = WritePictures();
  // kept_ moves on only after the record is written; otherwise a failed change would be taken for
  // kept and be missing from later records.
  if (!Append(now, about)) return false;
  *kept_ = std::move(now);
  if (journal_.Bytes() <= compactAt_) return pictures;
  // Computed before Compact, which resets both values once its snapshot is written. With a journal
  // of 70,000 bytes and a limit of 65,536, a failed attempt moves the limit to 135,536, so a full
  // disk does not cost a whole snapshot at each change.
  const qint64 grown = journal_.Bytes() + compactAt_;
  if (Compact()) return pictures;
  compactAt_ = grown;  // tried again once the journal has grown by as much again
  return false;
}

// saved_ stays as it is, so editing options alone does not turn exported work into unsaved work.
void TSessionStore::OptionsEdited() {
  if (!paused_) Keep(QStringLiteral("Options"));
}

void TSessionStore::MarkSaved() {
  saved_ = true;
  Keep(QStringLiteral("Export"));
}

// Work that was exported, or a project without a living page or pool picture, needs no folder and
// is deleted; otherwise a last snapshot stays behind for FindStale. Watch must have run before, as
// the project is read here. A second call returns at once, since active_ is false by then.
void TSessionStore::CloseNormally() {
  if (!active_) return;
  {
    // No picture is written ahead into a folder that is about to go.
    std::unique_lock lock(aheadMutex_);
    closing_ = true;
    aheadDone_.wait(lock, [this] { return writingAhead_ == 0; });
  }
  bool empty = true;
  for (int e = 0; e < project_->PoolCount() && empty; ++e) {
    empty = !project_->Pool(e).Alive || project_->Pool(e).Picture.Empty();
  }
  for (int i = 0; i < project_->PageCount() && empty; ++i) empty = !project_->Page(i).Alive;
  if (saved_ || empty) {
    // The journal and the lock are let go before the folder is removed, since both keep files in
    // it.
    journal_.Close();
    lock_->unlock();
    QDir(folder_).removeRecursively();
  } else {
    Compact(Named("Close"), kStateClosed);
    journal_.Close();
    lock_->unlock();
  }
  active_ = false;
}

TSessionContent TSessionStore::Load(const QString& folder) {
  // The newest whole snapshot, then every record that follows it without a gap.
  std::vector<session::TFrame> snapshots;
  bool damaged = false;
  for (int s = 0; s < 2; ++s) {
    session::TFrame slot = session::ReadSlot(SlotPath(folder, s));
    if (slot.Sequence >= 0) {
      snapshots.push_back(std::move(slot));
    } else {
      damaged = damaged || QFileInfo::exists(SlotPath(folder, s));
    }
  }
  std::sort(snapshots.begin(), snapshots.end(), [](const session::TFrame& a, const session::TFrame& b) {
    return a.Sequence > b.Sequence;
  });
  // Numbers run on across both journals, so their records fit into one map. With slots 10 and 25,
  // of which 25 is damaged, reading starts at 10, goes through records 11 to 25 of one journal and
  // on into 26 and 27 of the other, and nothing is lost.
  std::map<qint64, QByteArray> records;
  bool torn = false;
  for (int j = 0; j < 2; ++j) {
    session::TJournalContent journal = session::ReadJournal(JournalPath(folder, j));
    torn = torn || journal.Torn;
    records.merge(journal.Records);
  }
  // Tried from the newest down: a slot whose frame is whole but whose body is no JSON object, or
  // an empty one, is passed over for the older slot.
  for (const session::TFrame& slot : snapshots) {
    const QJsonObject body = ObjectOf(slot.Body);
    if (body.isEmpty()) continue;
    TReadState state = FromSnapshot(body);
    qint64 sequence = slot.Sequence;
    for (auto next = records.find(sequence + 1); next != records.end() && next->first == sequence + 1;
         ++next, ++sequence) {
      const QJsonObject record = ObjectOf(next->second);
      // An unreadable record ends the replay, because later records build on the state it would
      // have made.
      if (record.isEmpty()) break;
      Replay(state, record);
    }
    TSessionContent content = Resolved(folder, state);
    // The highest number found in a slot or journal shows how far the session had come. Stopping
    // at 12 while a record 14 exists means that 13 is missing, and a problem is added.
    const qint64 newest = std::max(snapshots.front().Sequence, records.empty() ? 0 : records.rbegin()->first);
    if (torn || sequence < newest) {
      content.Problems.prepend(tr("The last change could not be restored."));
    }
    return content;
  }
  TSessionContent content;
  // Reached only without a usable snapshot. A folder with neither slot files nor pictures adds no
  // problem here, so nothing is reported for a session that ended before its first snapshot.
  if (damaged || !QDir(folder + QStringLiteral("pictures")).isEmpty()) {
    content.Problems << tr("The pages and their layout could not be read; the pictures that are "
                           "complete are restored to the image pool.");
  }
  RecoverPictures(folder, content);
  return content;
}

std::vector<TStaleSession> TSessionStore::FindStale(const QString& root) {
  std::vector<TStaleSession> stale;
  const QDir dir(root);
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString folder = dir.filePath(name) + u'/';
    QLockFile lock(folder + QStringLiteral("lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) continue;  // its program still runs
    TSessionContent content = Load(folder);
    lock.unlock();
    // A folder with problems is kept even when it holds no work, so that what was lost can still
    // be reported.
    if (!content.HoldsWork() && content.Problems.isEmpty()) {
      QDir(folder).removeRecursively();
      continue;
    }
    stale.push_back({folder, std::move(content)});
  }
  std::sort(stale.begin(), stale.end(), [](const TStaleSession& a, const TStaleSession& b) {
    return a.Content.Changed > b.Content.Changed;
  });
  return stale;
}

void TSessionStore::Discard(const QString& folder) {
  QDir(folder).removeRecursively();
}
