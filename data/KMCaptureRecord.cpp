#include "data/KMCaptureRecord.h"

#include <type_traits>

#include "KMDefine.h"
#include "KMLog.h"
#include "KMXml.h"
#include "data/KMDataFolder.h"

namespace km {

namespace {

// One key of the record file: its element name is the field's name.
struct RecordKey {
  const char* key;
  void (*save)(const KMCaptureRecord& record, KMXmlNode& node);
  void (*load)(KMCaptureRecord& record, const KMXmlNode& node);
};

// Integers are cut to the field's width (low bits), as they are read.
template <auto Field>
void SaveInt(const KMCaptureRecord& record, KMXmlNode& node) {
  node.SetInt("value", static_cast<int>(record.*Field));
}
template <auto Field, int ReadDefault>
void LoadInt(KMCaptureRecord& record, const KMXmlNode& node) {
  using T = std::remove_reference_t<decltype(record.*Field)>;
  record.*Field = static_cast<T>(node.GetInt("value", ReadDefault));
}

template <auto Field>
void SaveBool(const KMCaptureRecord& record, KMXmlNode& node) {
  node.SetBool("value", record.*Field);
}
template <auto Field>
void LoadBool(KMCaptureRecord& record, const KMXmlNode& node) {
  record.*Field = node.GetBool("value", false);
}

template <auto Field>
void SaveFloat(const KMCaptureRecord& record, KMXmlNode& node) {
  node.SetFloat("value", record.*Field);
}
template <auto Field>
void LoadFloat(KMCaptureRecord& record, const KMXmlNode& node) {
  record.*Field = node.GetFloat("value", 0.0f);
}

template <auto Field>
void SaveText(const KMCaptureRecord& record, KMXmlNode& node) {
  node.SetString("value", record.*Field);
}
template <auto Field>
void LoadText(KMCaptureRecord& record, const KMXmlNode& node) {
  record.*Field = node.GetString("value", "");
}

#define KM_INT_KEY(field, readDefault) \
  { #field, &SaveInt<&KMCaptureRecord::field>, &LoadInt<&KMCaptureRecord::field, readDefault> }
#define KM_KEY(kind, field) \
  { #field, &Save##kind<&KMCaptureRecord::field>, &Load##kind<&KMCaptureRecord::field> }

// The 19 elements in file order (zoom before focus). The read defaults of
// exptime, ctmax and ctauto differ from a new record's values.
const RecordKey RecordKeys[] = {
    KM_KEY(Text, name),
    KM_INT_KEY(year, 0),
    KM_INT_KEY(month, 0),
    KM_INT_KEY(day, 0),
    KM_INT_KEY(hour, 0),
    KM_INT_KEY(minute, 0),
    KM_INT_KEY(second, 0),
    KM_INT_KEY(number, 0),
    KM_INT_KEY(exptime, 0),
    KM_KEY(Bool, invert),
    KM_KEY(Float, ctmin),
    KM_KEY(Float, ctmax),
    KM_KEY(Bool, ctauto),
    KM_INT_KEY(filter, 0),
    KM_KEY(Text, sfilter),
    KM_INT_KEY(iris, 0),
    KM_INT_KEY(zoom, 0),
    KM_INT_KEY(focus, 0),
    KM_INT_KEY(light, 14),
};

#undef KM_INT_KEY
#undef KM_KEY

}  // namespace

namespace {

// Appends the decimal digits of value, zero-padded to width ("%0*d" of a
// field that is never negative). The scan names every capture with it.
void AppendPadded(wchar_t*& out, unsigned value, int width) {
  wchar_t digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) *out++ = L'0';
  while (n > 0) *out++ = digits[--n];
}

// "./storage/sd/data/".
const wxString& DataFolderPrefix() {
  static const wxString prefix = wxString::FromUTF8(DataFolder) + wxS("/");
  return prefix;
}

}  // namespace

wxString KMCaptureRecord::GetStemName() const {
  // "%04d%02d%02d%03d"
  wchar_t stem[24];
  wchar_t* end = stem;
  AppendPadded(end, year, 4);
  AppendPadded(end, month, 2);
  AppendPadded(end, day, 2);
  AppendPadded(end, number, 3);
  return wxString(stem, static_cast<size_t>(end - stem));
}

wxString KMCaptureRecord::GetFileStem() const { return DataFolderPrefix() + GetStemName(); }

wxString KMCaptureRecord::GetStoredFileStem() const {
  return DataFolderPrefix() + (fileStem.empty() ? GetStemName() : fileStem);
}

bool KMCaptureRecord::SaveXml() const {
  KMXml xml("1.0", "root");
  KMXmlNode root = xml.GetRoot();
  for (const RecordKey& key : RecordKeys) {
    KMXmlNode node = root.AddChild(key.key);
    key.save(*this, node);
  }
  // The file of the capture this record stands for: a record file that names
  // another date or number must never overwrite that other capture's record.
  const wxString path = GetStoredFileStem() + wxS(".xml");
  if (!xml.Save(path)) {
    KM_LOG(LOG_ERROR, "Record file %s not written", static_cast<const char*>(path.utf8_str()));
    return false;
  }
  return true;
}

bool KMCaptureRecord::LoadXml() {
  KMXml xml;
  if (!xml.Load(GetStoredFileStem() + wxS(".xml"))) return false;
  KMXmlNode root = xml.GetRoot();
  if (!root.IsValid()) return false;
  for (const RecordKey& key : RecordKeys) key.load(*this, root.GetChild(key.key));
  return true;
}

}  // namespace km
