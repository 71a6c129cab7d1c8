// Image file handlers: one object per file format, kept in the process-wide
// handler list of wxImage (AddHandler, FindHandler...), which owns them. The
// list is filled at start-up (wxImageModule, then InitAllImageHandlers) and
// only read afterwards, without a lock.
#pragma once

#include <wx/module.h>
#include <wx/object.h>
#include <wx/stream.h>
#include <wx/string.h>

#include "image/image.h"

namespace km {

// The CCD format's bitmap type, the number after the toolkit's own types.
constexpr int wxBITMAP_TYPE_CCD = 32;

class wxImageHandler : public wxObject {
 public:
  wxImageHandler() = default;
  ~wxImageHandler() override;

  // Reads the image at the stream's position into the image; the base reads
  // nothing and returns false.
  virtual bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose = true,
                        int index = -1);
  // Writes the image; the base writes nothing and returns false.
  virtual bool SaveFile(wxImage* image, wxOutputStream& stream, bool verbose = true);
  // Images in the stream; the base answers 1.
  virtual int GetImageCount(wxInputStream& stream);

  // True when the stream holds this format at its position. The stream is
  // left where it was; false when it cannot tell or regain its position.
  bool CanRead(wxInputStream& stream);

  void SetName(const wxString& name) { m_name = name; }
  void SetExtension(const wxString& extension) { m_extension = extension; }
  void SetMimeType(const wxString& mimetype) { m_mime = mimetype; }
  void SetType(int type) { m_type = type; }
  const wxString& GetName() const { return m_name; }
  // Without the dot, lower case.
  const wxString& GetExtension() const { return m_extension; }
  const wxString& GetMimeType() const { return m_mime; }
  int GetType() const { return m_type; }

 protected:
  // Checks the format's signature at the stream's position (which it may
  // move: CanRead restores it).
  virtual bool DoCanRead(wxInputStream& stream) = 0;

  wxString m_name;
  wxString m_extension;
  wxString m_mime;
  int m_type = 0;

  wxDECLARE_ABSTRACT_CLASS(wxImageHandler);
};

// The resolution a writer records: "ResolutionX" and "ResolutionY" when both
// are set, else "Resolution" for both, else 300.
void ResolutionFromOptions(const wxImage& image, int& x, int& y);

// Writes the bytes; true when the stream took all of them.
inline bool WriteAll(wxOutputStream& stream, const void* data, size_t size) {
  return size == 0 || stream.Write(data, size).LastWrite() == size;
}

// Sets up the handler list with the toolkit (BMP first) and deletes every
// handler when the toolkit shuts down.
class wxImageModule : public wxModule {
 public:
  bool OnInit() override;
  void OnExit() override;

  wxDECLARE_DYNAMIC_CLASS(wxImageModule);
};

}  // namespace km
