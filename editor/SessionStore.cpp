#include "editor/SessionStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "editor/Project.h"
#include "editor/RecordJson.h"
#include "imaging/JpegCodec.h"

namespace {

constexpr char kMagic[] = "PaperloomSession";
constexpr int kFormat = 1;
const QString kStateRunning = QStringLiteral("running");
const QString kStateClosed = QStringLiteral("closed with unsaved work");

quint64 Fnv1a(const char* data, qsizetype size) {
  quint64 hash = 14695981039346656037ULL;
  for (qsizetype i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 1099511628211ULL;
  }
  return hash;
}

QString SystemReason() {
  return QString::fromLocal8Bit(std::strerror(errno));
}

// Writes `data` to `path` through a temporary file beside it, flushed before the rename, so
// that `path` holds either its old content or all of the new. Returns the reason on failure.
QString WriteDurably(const QString& path, const char* data, qsizetype size) {
  const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".part"));
  const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return SystemReason();
  qsizetype done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const QString reason = n < 0 ? SystemReason() : QStringLiteral("nothing was written");
      ::close(fd);
      ::unlink(temporary.constData());
      return reason;
    }
    done += n;
  }
  if (::fsync(fd) != 0) {
    const QString reason = SystemReason();
    ::close(fd);
    ::unlink(temporary.constData());
    return reason;
  }
  ::close(fd);
  if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
    const QString reason = SystemReason();
    ::unlink(temporary.constData());
    return reason;
  }
  return {};
}

QJsonObject OptionsJson(const TOptions& o) {
  return {{"LayoutIndex", o.LayoutIndex},   {"Compression", o.Compression},
          {"Sharpness", o.Sharpness},       {"ShowScanInterface", o.ShowScanInterface},
          {"Stretch", o.Stretch},           {"PageHeight", o.PageHeight},
          {"PageWidth", o.PageWidth},       {"Margin", o.Margin},
          {"Grayscale", o.Grayscale},       {"Title", o.Title}};
}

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
  return o;
}

QString PicturePath(const QString& folder, int id) {
  return folder + QStringLiteral("pictures/%1.jpg").arg(id);
}

QString SlotPath(const QString& folder, qint64 sequence) {
  return folder + QStringLiteral("slot-%1.json").arg(sequence % 2);
}

// A slot's snapshot when it is whole: header line, then exactly the body it announces.
struct TSlot {
  qint64 Sequence = -1;
  QJsonObject Body;
};

TSlot ReadSlot(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = file.readAll();
  const qsizetype end = all.indexOf('\n');
  if (end < 0) return {};
  const QList<QByteArray> header = all.left(end).split(' ');
  if (header.size() != 5 || header[0] != kMagic || header[1].toInt() != kFormat) return {};
  bool ok = false;
  const qint64 sequence = header[2].toLongLong(&ok);
  const quint64 hash = header[3].toULongLong(nullptr, 16);
  const qsizetype length = header[4].toLongLong();
  const QByteArray body = all.mid(end + 1);
  if (!ok || body.size() != length || Fnv1a(body.constData(), body.size()) != hash) return {};
  const QJsonDocument document = QJsonDocument::fromJson(body);
  if (!document.isObject()) return {};
  return {sequence, document.object()};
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

TProjectPicture Turned(TProjectPicture picture, int turns) {
  for (int t = 0; t < (turns % 4 + 4) % 4; ++t) picture = picture.RotatedClockwise();
  return picture;
}

// Without a readable snapshot the pool is rebuilt from the picture files that decode whole,
// in the order they entered the pool.
void RecoverPictures(const QString& folder, TSessionContent& content) {
  QDir pictures(folder + QStringLiteral("pictures"));
  QStringList names = pictures.entryList({QStringLiteral("*.jpg")}, QDir::Files);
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
  content.Changed = QFileInfo(folder).lastModified();
}

}  // namespace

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

TSessionStore::TSessionStore(const QString& root) {
  const QString id = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss-")) +
                     QUuid::createUuid().toString(QUuid::Id128).left(8);
  folder_ = root + u'/' + id + u'/';
  if (!QDir().mkpath(folder_ + QStringLiteral("pictures"))) {
    Fail(tr("Cannot create the session folder \"%1\"; this session is kept in memory only.")
             .arg(QDir::toNativeSeparators(folder_)));
    return;
  }
  lock_ = std::make_unique<QLockFile>(folder_ + QStringLiteral("lock"));
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    Fail(tr("Cannot lock the session folder \"%1\"; this session is kept in memory only.")
             .arg(QDir::toNativeSeparators(folder_)));
    return;
  }
  active_ = true;
}

TSessionStore::~TSessionStore() = default;

void TSessionStore::Fail(const QString& message) {
  if (!error_.isEmpty()) return;
  error_ = message;
  emit Failed(message);
}

void TSessionStore::Watch(Project& project, const TOptions& options) {
  project_ = &project;
  options_ = &options;
  const auto changed = [this] {
    if (paused_) return;
    saved_ = false;
    Keep();
  };
  connect(&project.UndoStack(), &QUndoStack::indexChanged, this, changed);
  connect(&project, &Project::PoolEntryAdded, this, changed);
  connect(&project, &Project::PoolEntryChanged, this, changed);
  connect(&project, &Project::ZoomChanged, this, changed);
}

void TSessionStore::SetPaused(bool paused) {
  paused_ = paused;
  if (!paused_) Keep();
}

int TSessionStore::PictureId(const TProjectPicture& picture) {
  if (picture.Empty()) return -1;
  const void* key = &picture.Source();
  const auto found = ids_.find(key);
  if (found != ids_.end()) return found->second;
  const int id = static_cast<int>(kept_.size());
  ids_.emplace(key, id);
  kept_.push_back(picture);
  written_.push_back(false);
  hashes_.emplace_back();
  return id;
}

bool TSessionStore::WritePicture(int id, const TProjectPicture& picture) {
  const TJPEGImage* jpeg = picture.Source().Jpeg();
  if (jpeg == nullptr) {
    Fail(tr("Picture %1 is no JPEG picture and cannot be kept in the session.").arg(id));
    return false;
  }
  const QString path = PicturePath(folder_, id);
  const QString reason = WriteDurably(path, reinterpret_cast<const char*>(jpeg->Data.data()),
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

QByteArray TSessionStore::Snapshot(bool saved, const QString& state) {
  const Project& p = *project_;
  QJsonArray pool;
  for (int e = 0; e < p.PoolCount(); ++e) {
    const PoolEntry& entry = p.Pool(e);
    pool.append(QJsonObject{{"Picture", PictureId(entry.Picture)},
                            {"Turns", entry.Picture.QuarterTurns()},
                            {"Alive", entry.Alive}});
  }
  QJsonArray pages;
  for (int i = 0; i < p.PageCount(); ++i) {
    const PageRecord& page = p.Page(i);
    pages.append(QJsonObject{{"Colour", page.Colour.name(QColor::HexArgb)},
                             {"Width", page.Surface.width()},
                             {"Height", page.Surface.height()},
                             {"FrameHeight", page.FrameHeight},
                             {"Alive", page.Alive},
                             {"Position", page.Position}});
  }
  QJsonArray images;
  for (int i = 0; i < p.ImageCount(); ++i) {
    const PlacedImageRecord& image = p.Image(i);
    images.append(QJsonObject{{"Page", image.Page},
                              {"Picture", PictureId(image.Picture)},
                              {"Turns", image.Picture.QuarterTurns()},
                              {"Bounds", RectJson(image.Bounds)},
                              {"Alive", image.Alive}});
  }
  QJsonArray labels;
  for (int i = 0; i < p.LabelCount(); ++i) {
    const TextLabelRecord& label = p.Label(i);
    labels.append(QJsonObject{{"Page", label.Page},
                              {"Caption", label.Caption},
                              {"Font", FontJson(label.Font)},
                              {"Bounds", RectJson(label.Bounds)},
                              {"Alive", label.Alive}});
  }
  // Pictures are listed after the records named them, so that new ones have their ids.
  QJsonArray pictures;
  for (size_t id = 0; id < kept_.size(); ++id) {
    const TJPEGImage* jpeg = kept_[id].Source().Jpeg();
    if (jpeg == nullptr || !written_[id]) continue;
    pictures.append(QJsonObject{
        {"Id", static_cast<int>(id)},
        {"Width", jpeg->Width},
        {"Height", jpeg->Height},
        {"Quality", jpeg->Quality},
        {"Size", static_cast<qint64>(jpeg->Data.size())},
        {"Hash", hashes_[id]}});
  }
  const QJsonObject body{
      {"State", state},
      {"Saved", saved},
      {"Changed", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
      {"Zoom", p.ZoomPercent()},
      {"Current", QJsonArray{p.CurrentPage(), p.CurrentImage(), p.CurrentLabel()}},
      {"Options", OptionsJson(*options_)},
      {"Pictures", pictures},
      {"Pool", pool},
      {"Pages", pages},
      {"Images", images},
      {"Labels", labels}};
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

bool TSessionStore::WriteSlot(const QByteArray& body) {
  ++sequence_;
  const QByteArray header = QByteArray(kMagic) + ' ' + QByteArray::number(kFormat) + ' ' +
                            QByteArray::number(sequence_) + ' ' +
                            QByteArray::number(Fnv1a(body.constData(), body.size()), 16) + ' ' +
                            QByteArray::number(body.size()) + '\n';
  const QByteArray all = header + body;
  const QString path = SlotPath(folder_, sequence_);
  const QString reason = WriteDurably(path, all.constData(), all.size());
  if (reason.isEmpty()) return true;
  Fail(tr("Cannot keep this session in \"%1\": %2. Export your work to be safe.")
           .arg(QDir::toNativeSeparators(folder_), reason));
  return false;
}

bool TSessionStore::Keep() {
  if (!active_ || project_ == nullptr) return false;
  // Every new picture gets its id and is written before the snapshot that lists it.
  for (int e = 0; e < project_->PoolCount(); ++e) PictureId(project_->Pool(e).Picture);
  for (int i = 0; i < project_->ImageCount(); ++i) PictureId(project_->Image(i).Picture);
  bool ok = true;
  for (size_t id = 0; id < kept_.size(); ++id) {
    if (!written_[id]) ok = WritePicture(static_cast<int>(id), kept_[id]) && ok;
  }
  return WriteSlot(Snapshot(saved_, kStateRunning)) && ok;
}

void TSessionStore::MarkSaved() {
  saved_ = true;
  Keep();
}

void TSessionStore::CloseNormally() {
  if (!active_) return;
  bool empty = true;
  for (int e = 0; e < project_->PoolCount() && empty; ++e) {
    empty = !project_->Pool(e).Alive || project_->Pool(e).Picture.Empty();
  }
  for (int i = 0; i < project_->PageCount() && empty; ++i) empty = !project_->Page(i).Alive;
  if (saved_ || empty) {
    lock_->unlock();
    QDir(folder_).removeRecursively();
  } else {
    WriteSlot(Snapshot(false, kStateClosed));
    lock_->unlock();
  }
  active_ = false;
}

TSessionContent TSessionStore::Load(const QString& folder) {
  TSessionContent content;
  TSlot slot;
  int damaged = 0;
  for (int s = 0; s < 2; ++s) {
    const QString path = folder + QStringLiteral("slot-%1.json").arg(s);
    TSlot candidate = ReadSlot(path);
    if (candidate.Sequence < 0 && QFileInfo::exists(path)) ++damaged;
    if (candidate.Sequence > slot.Sequence) slot = std::move(candidate);
  }
  if (slot.Sequence < 0) {
    if (damaged > 0 || !QDir(folder + QStringLiteral("pictures")).isEmpty()) {
      content.Problems << tr("The pages and their layout could not be read; the pictures that are "
                             "complete are restored to the image pool.");
    }
    RecoverPictures(folder, content);
    return content;
  }
  if (damaged > 0) content.Problems << tr("The last change could not be restored.");
  const QJsonObject& body = slot.Body;
  content.Saved = body["Saved"].toBool();
  content.Changed = QDateTime::fromString(body["Changed"].toString(), Qt::ISODateWithMs);
  content.Zoom = std::max(1, body["Zoom"].toInt(20));
  content.Options = OptionsFrom(body["Options"].toObject());

  std::unordered_map<int, TProjectPicture> pictures;
  for (const QJsonValue& value : body["Pictures"].toArray()) {
    QString problem;
    TProjectPicture picture = ReadPicture(folder, value.toObject(), problem);
    if (picture.Empty()) {
      content.Problems << tr("A scanned or imported picture could not be restored: %1.").arg(problem);
      continue;
    }
    pictures.emplace(value.toObject()["Id"].toInt(), std::move(picture));
  }
  const auto pictureOf = [&pictures](const QJsonObject& o) {
    const auto found = pictures.find(o["Picture"].toInt(-1));
    return found == pictures.end() ? TProjectPicture() : Turned(found->second, o["Turns"].toInt());
  };
  for (const QJsonValue& value : body["Pool"].toArray()) {
    const QJsonObject o = value.toObject();
    content.Pool.push_back({pictureOf(o), o["Alive"].toBool(true)});
  }
  for (const QJsonValue& value : body["Pages"].toArray()) {
    const QJsonObject o = value.toObject();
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
  for (const QJsonValue& value : body["Images"].toArray()) {
    const QJsonObject o = value.toObject();
    PlacedImageRecord image;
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
    content.Problems << tr("%n placed image(s) lost their picture and were left out.", nullptr,
                           lostImages);
  }
  for (const QJsonValue& value : body["Labels"].toArray()) {
    const QJsonObject o = value.toObject();
    TextLabelRecord label;
    label.Page = std::clamp(o["Page"].toInt(), 0, std::max(0, pageCount - 1));
    label.Caption = o["Caption"].toString();
    label.Font = FontFromJson(o["Font"].toObject());
    label.Bounds = RectFromJson(o["Bounds"]);
    label.Alive = o["Alive"].toBool(true);
    content.Labels.push_back(std::move(label));
  }
  const QJsonArray current = body["Current"].toArray();
  const auto selection = [&current](int i, size_t count) {
    const int v = current.at(i).toInt(-1);
    return v >= 0 && static_cast<size_t>(v) < count ? v : -1;
  };
  content.CurrentPage = selection(0, content.Pages.size());
  content.CurrentImage = selection(1, content.Images.size());
  content.CurrentLabel = selection(2, content.Labels.size());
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
