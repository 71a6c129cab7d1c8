#include "platform/HidTransport.h"

#include <atomic>

#include "platform/HidapiTransport.h"
#include "platform/SimulatedIOBoard.h"

namespace km {

namespace {

std::atomic<HidBackendKind> g_backend{HidBackendKind::Hidapi};
std::atomic<HidTransport*> g_installed{nullptr};

}  // namespace

void SelectHidBackend(HidBackendKind kind) { g_backend.store(kind); }

HidBackendKind SelectedHidBackend() { return g_backend.load(); }

HidTransport& ActiveHidTransport() {
  if (HidTransport* installed = g_installed.load()) return *installed;
  if (g_backend.load() == HidBackendKind::Simulated) return ProgramSimulatedIOBoard();
  return ProgramHidapiTransport();
}

void UseHidTransport(HidTransport* transport) { g_installed.store(transport); }

ScopedHidTransport::ScopedHidTransport(HidTransport& transport) : m_previous(g_installed.load()) {
  UseHidTransport(&transport);
}

ScopedHidTransport::~ScopedHidTransport() { UseHidTransport(m_previous); }

}  // namespace km
