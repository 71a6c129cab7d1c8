// The handler list, the handler base and the load and save dispatch of
// wxImage by bitmap type, MIME type, file-name extension and stream.
#include "image/imagehandler.h"

#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "image/bmphandler.h"
#include "image/imagestreams.h"

// Our classes carry the toolkit's names; their class records must not clash
// with the toolkit's own entries of the same names.
wxIMPLEMENT_ABSTRACT_CLASS(km::wxImageHandler, wxObject);
wxIMPLEMENT_DYNAMIC_CLASS(km::wxImageModule, wxModule);

namespace km {

namespace {

// Stream buffers of the file forms; larger pieces bypass them.
constexpr size_t FileBufferSize = 64 * 1024;

ImageHandlerList& Handlers() {
  static ImageHandlerList handlers;
  return handlers;
}

}  // namespace

wxImageHandler::~wxImageHandler() = default;

bool wxImageHandler::LoadFile(wxImage*, wxInputStream&, bool, int) { return false; }

bool wxImageHandler::SaveFile(wxImage*, wxOutputStream&, bool) { return false; }

int wxImageHandler::GetImageCount(wxInputStream&) { return 1; }

bool wxImageHandler::CanRead(wxInputStream& stream) {
  const wxFileOffset position = stream.TellI();
  if (position == wxInvalidOffset) return false;
  const bool ok = DoCanRead(stream);
  // A short read leaves the stream at its end: clear that before seeking.
  if (stream.GetLastError() == wxSTREAM_EOF) stream.Reset();
  if (stream.SeekI(position) == wxInvalidOffset) return false;
  return ok;
}

void ResolutionFromOptions(const wxImage& image, int& x, int& y) {
  if (image.HasOption("ResolutionX") && image.HasOption("ResolutionY")) {
    x = image.GetOptionInt("ResolutionX");
    y = image.GetOptionInt("ResolutionY");
  } else if (image.HasOption("Resolution")) {
    x = y = image.GetOptionInt("Resolution");
  } else {
    x = y = 300;
  }
}

bool wxImageModule::OnInit() {
  wxImage::InitStandardHandlers();
  return true;
}

void wxImageModule::OnExit() { wxImage::CleanUpHandlers(); }

const ImageHandlerList& wxImage::GetHandlers() { return Handlers(); }

void wxImage::AddHandler(wxImageHandler* handler) {
  if (!handler) return;
  if (FindHandlerByType(handler->GetType())) {
    delete handler;
    return;
  }
  Handlers().push_back(handler);
}

wxImageHandler* wxImage::FindHandler(const wxString& extension, int type) {
  for (wxImageHandler* handler : Handlers()) {
    if (handler->GetExtension() == extension && (type == -1 || handler->GetType() == type)) {
      return handler;
    }
  }
  return nullptr;
}

wxImageHandler* wxImage::FindHandlerByType(int type) {
  for (wxImageHandler* handler : Handlers()) {
    if (handler->GetType() == type) return handler;
  }
  return nullptr;
}

wxImageHandler* wxImage::FindHandlerByMime(const wxString& mimetype) {
  for (wxImageHandler* handler : Handlers()) {
    if (handler->GetMimeType().IsSameAs(mimetype, false)) return handler;
  }
  return nullptr;
}

void wxImage::CleanUpHandlers() {
  ImageHandlerList& handlers = Handlers();
  for (wxImageHandler* handler : handlers) delete handler;
  handlers.clear();
}

void wxImage::InitStandardHandlers() { AddHandler(new wxBMPHandler); }

namespace {

// The file forms of LoadFile: a missing file leaves the image untouched.
template <typename Kind>
bool LoadFromFile(wxImage& image, const wxString& name, Kind kind, int index) {
  if (!wxFileExists(name)) {
    wxLogError(_("Can't load image from file '%s': file does not exist."), name);
    return false;
  }
  ImageFileReadStream stream(name, FileBufferSize);
  if (!stream.IsOk()) return false;
  return image.LoadFile(stream, kind, index);
}

// The handler that saves by that type or MIME type; without one, the
// warning of the dispatch.
wxImageHandler* SaveHandler(int type) {
  wxImageHandler* handler = wxImage::FindHandlerByType(type);
  if (!handler) wxLogWarning(_("No image handler for type %d defined."), type);
  return handler;
}

wxImageHandler* SaveHandler(const wxString& mimetype) {
  wxImageHandler* handler = wxImage::FindHandlerByMime(mimetype);
  if (!handler) wxLogWarning(_("No image handler for type %s defined."), mimetype);
  return handler;
}

// The file forms of SaveFile. The handler is found before the file is
// opened, so an unknown type leaves an existing file alone. The file is
// written whole: the old one is replaced only when every byte reached the
// new one and it closed without an error, so neither a failed save nor a
// kill during one leaves a short file in its place.
template <typename Kind>
bool SaveToFile(const wxImage& image, const wxString& name, Kind kind) {
  if (!image.IsOk()) return false;
  wxImageHandler* handler = SaveHandler(kind);
  if (!handler) return false;
  // As with the toolkit's image, the option goes onto the image being saved.
  wxImage& target = const_cast<wxImage&>(image);
  target.SetOption("FileName", name);
  ImageFileWriteStream stream(name, FileBufferSize, ImageFileWriteStream::Mode::Whole);
  if (!stream.IsOk()) return false;
  return handler->SaveFile(&target, stream, true) && stream.Commit();
}

}  // namespace

bool wxImage::LoadFile(const wxString& name, int type, int index) {
  return LoadFromFile(*this, name, type, index);
}

bool wxImage::LoadFile(const wxString& name, const wxString& mimetype, int index) {
  return LoadFromFile(*this, name, mimetype, index);
}

bool wxImage::LoadFile(wxInputStream& stream, int type, int index) {
  // The image stays without data unless a handler fills it.
  UnRef();
  wxImageHandler* handler = nullptr;
  if (type == wxBITMAP_TYPE_ANY) {
    for (wxImageHandler* candidate : Handlers()) {
      if (candidate->CanRead(stream)) {
        handler = candidate;
        break;
      }
    }
    if (!handler) {
      wxLogWarning(_("No handler found for image type."));
      return false;
    }
  } else {
    handler = FindHandlerByType(type);
    if (!handler) {
      wxLogWarning(_("No image handler for type %ld defined."), long(type));
      return false;
    }
    if (stream.IsSeekable() && !handler->CanRead(stream)) {
      wxLogError(_("Image file is not of type %ld."), long(type));
      return false;
    }
  }
  if (handler->LoadFile(this, stream, true, index)) return true;
  // Whatever a failed handler created is not an image.
  UnRef();
  return false;
}

bool wxImage::LoadFile(wxInputStream& stream, const wxString& mimetype, int index) {
  UnRef();
  wxImageHandler* handler = FindHandlerByMime(mimetype);
  if (!handler) {
    wxLogWarning(_("No image handler for type %s defined."), mimetype);
    return false;
  }
  if (stream.IsSeekable() && !handler->CanRead(stream)) {
    wxLogError(_("Image file is not of type %s."), mimetype);
    return false;
  }
  if (handler->LoadFile(this, stream, true, index)) return true;
  UnRef();
  return false;
}

bool wxImage::SaveFile(const wxString& name) const {
  const wxString extension = name.AfterLast('.').Lower();
  wxImageHandler* handler = FindHandler(extension, -1);
  if (!handler) {
    wxLogError(_("Can't save image to file '%s': unknown extension."), name);
    return false;
  }
  return SaveFile(name, handler->GetType());
}

bool wxImage::SaveFile(const wxString& name, int type) const {
  return SaveToFile(*this, name, type);
}

bool wxImage::SaveFile(const wxString& name, const wxString& mimetype) const {
  return SaveToFile(*this, name, mimetype);
}

bool wxImage::SaveFile(wxOutputStream& stream, int type) const {
  if (!IsOk()) return false;
  wxImageHandler* handler = SaveHandler(type);
  return handler && handler->SaveFile(const_cast<wxImage*>(this), stream, true);
}

bool wxImage::SaveFile(wxOutputStream& stream, const wxString& mimetype) const {
  if (!IsOk()) return false;
  wxImageHandler* handler = SaveHandler(mimetype);
  return handler && handler->SaveFile(const_cast<wxImage*>(this), stream, true);
}

}  // namespace km
