// A simulated IO board behind the HID transport. It speaks the board's
// bytes: the application firmware checks checksums, reassembles multi-packet
// commands, answers queries in 52-byte slices and keeps the board's state
// (lights, filter wheel, lens motors, calibration, clock, identity, device,
// status and system records); its boot loader (own ids) records the raw
// packets and rebuilds the programmed image and configuration words. Faults
// can be injected: dropped writes, read time-outs, malformed replies, unplug
// and replug, a board that never answers its system-information query.
//
// It reads and builds every packet and record with code of its own from the
// wire format (platform/IOBoardProtocol.h), never with the command layer it
// stands opposite, so that a fault of that layer cannot hide in both.
// Put in as Selection<HidTransport>, it stands in for the board on hidapi.
//
// Time (restarts, time-outs, the running clock) is the clock of KMClock.h.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "KMOs.h"
#include "platform/HidTransport.h"
#include "platform/IOBoardProtocol.h"

namespace km {

class SimulatedIOBoard : public HidTransport {
 public:
  using Packet = std::array<uint8_t, IOBoardPacketSize>;

  static constexpr const char* ApplicationPath = "sim:ioboard/application";
  static constexpr const char* LoaderPath = "sim:ioboard/loader";
  // Lens-step entries kept per lens and table (one per iris position).
  static constexpr int StepEntries = 20;
  // The iris driver moves the iris by timed steps. A step towards the limit
  // (opening) runs for the forward one-step time of the position it goes to
  // (the home-next table), a step towards home for the backward one of the
  // position it goes to (the limit-prev table); its travel is that time
  // over IrisStepTime. The first step after a change of direction first
  // takes up the play of the gear, IrisPlayTime, less the reversing time of
  // the position it starts from (the home-reverse table when it opens, the
  // limit-reverse table when it closes). The stops hold the iris at home
  // and at its maximum. The board comes with tables that fit its motor
  // (one-step times IrisStepTime, reversing times IrisPlayTime), so that
  // every step moves the iris by one; its device record gives both one-step
  // times as IrisNominalStepTime.
  static constexpr uint16_t IrisStepTime = 150;
  static constexpr uint16_t IrisPlayTime = 60;
  static constexpr int32_t IrisNominalStepTime = 100;
  // Data of one command that the firmware takes at most.
  static constexpr uint32_t ReceiveBufferBytes = 4096;

  // The board's clock: year, month (1 to 12), day, hour, minute, second.
  using Time = OsDateTime;
  // The indicator's and the buzzer's last record.
  struct Signal {
    uint8_t mode = 0;
    uint32_t onTime = 0;
    uint32_t offTime = 0;
    uint8_t count = 0;
  };

  // The application enumerates with these ids (by default the board's
  // default ids).
  SimulatedIOBoard();
  SimulatedIOBoard(uint16_t vendor, uint16_t product);
  ~SimulatedIOBoard() override = default;
  SimulatedIOBoard(const SimulatedIOBoard&) = delete;
  SimulatedIOBoard& operator=(const SimulatedIOBoard&) = delete;

  // HidTransport
  void Enumerate(uint16_t vendor, uint16_t product, std::vector<HidDeviceInfo>& out) override;
  bool Open(const std::string& path, uint16_t vendor, uint16_t product) override;
  bool IsOpen() const override;
  bool Write(const uint8_t* report, size_t count, size_t& written, uint32_t timeoutMs) override;
  bool Read(uint8_t* report, size_t count, size_t& received, uint32_t timeoutMs) override;
  void Close() override;

  // --- Faults -------------------------------------------------------------
  enum class ReplyFault { FirstPacketNotOne, LengthOver52, TotalOver4096, ShortReport };
  // The write after `afterWrites` more good ones is dropped: it fails after
  // its time-out.
  void DropWrite(unsigned afterWrites = 0);
  // The read after `afterReads` more good ones times out (its reply lost).
  void TimeOutRead(unsigned afterReads = 0);
  // The next reply is sent malformed.
  void CorruptNextReply(ReplyFault fault);
  // While false, the system-information query goes unanswered.
  void SetAnswersSystemInfo(bool answers);
  void Unplug();
  void Replug();

  // The ids the application enumerates with from now on.
  void SetApplicationIds(uint16_t vendor, uint16_t product);

  // --- Firmware and restarts ----------------------------------------------
  // How long the board is gone from the bus while it restarts.
  void SetRestartMs(uint32_t ms);
  // Puts the board into its boot loader at once (as found at power-on).
  void StartInLoader();
  bool InLoader() const;
  bool RunningApplication() const;
  // Raw packets the boot loader received, in order.
  std::vector<Packet> LoaderPackets() const;
  // The image and the configuration words the boot loader programmed.
  std::vector<uint8_t> ProgrammedImage() const;
  uint32_t AnnouncedImageSize() const;
  uint32_t ConfigWord(int index) const;
  bool LoaderConnected() const;

  // --- Application state ---------------------------------------------------
  uint32_t LightMask() const;
  void SetLightMask(uint32_t mask);
  int FilterSlot() const;
  void SetFilterSlot(int slot);
  // Status polls for which the wheel reports busy after a move.
  void SetFilterTurnPolls(unsigned polls);
  // Lens-status polls for which a motor keeps moving after a move.
  void SetMotorMovePolls(unsigned polls);
  int32_t MotorPosition(int lens) const;
  // Sets the position at once (the iris stands exactly there).
  void SetMotorPosition(int lens, int32_t position);
  // Where the iris stands, in steps from home; its motor's position is the
  // number of steps it was driven.
  double IrisAperture() const;
  // Calibration-state polls that report 1 (running) before the final state.
  void SetCalibration(unsigned runningPolls, uint8_t finalState);
  uint8_t CalibrationValue(int lens) const;
  uint16_t LensSteps(int table, int lens, int index) const;
  void SetMotorMaxima(int32_t focus, int32_t iris, int32_t zoom);
  // The maximum of a lens motor in the device record.
  int32_t MotorMaximum(int lens) const;
  std::vector<uint8_t> DeviceRecord() const;
  std::vector<uint8_t> IdentityRecord() const;
  // The serial field's bytes up to their zero byte.
  std::string Serial() const;
  void SetSerial(const std::string& serial);
  // Replaces the first count bytes of the identity record.
  void SetIdentityBytes(const uint8_t* bytes, size_t count);
  void SetSystemInfo(uint32_t deviceId, uint8_t hardwareId, uint8_t modelId, const std::string& version);
  // The board's clock runs on from the time set.
  void SetClock(const Time& time);
  Time Clock() const;
  // While false, clock writes do not take.
  void SetClockWritable(bool writable);
  void SetPlateType(uint8_t type);
  // Plate types of the next status queries, one each; the last one stays.
  void SetPlateSequence(const std::vector<uint8_t>& types);
  void SetStatusFlag(bool flag);
  void SetPowerButton(bool pressed);
  Signal Indicator() const;
  Signal Buzzer() const;
  // Value of the last power command (2: cut the power), 0 before one.
  uint32_t PowerCommand() const;
  uint32_t FlashMode() const;
  uint32_t LastEraseValue() const;
  std::vector<uint8_t> LastFlashWrite() const;
  std::array<uint8_t, 2> PowerManager() const;

  // --- Traffic -------------------------------------------------------------
  // Every packet written to the application, in order (bad ones included).
  std::vector<Packet> ApplicationPackets() const;
  // Command ids the application carried out, in order.
  std::vector<uint8_t> Commands() const;
  size_t WriteCount() const;
  size_t ReadCount() const;
  size_t EnumerateCount() const;
  size_t OpenCount() const;
  unsigned BadChecksums() const;
  void ClearTraffic();

  // --- Scripted replies ----------------------------------------------------
  // While on, reads return the scripted packets (report id 0 put in front)
  // instead of the firmware's answers; an empty script times out.
  void SetScripted(bool on);
  void PushScriptedReply(const uint8_t* packet, size_t count);

 private:
  enum class Mode { Application, Loader };
  enum class Face { None, Application, Loader };
  struct Reply {
    Packet bytes{};
    size_t size = IOBoardPacketSize;
  };
  struct Motor {
    int32_t position = 0;
    int32_t target = 0;
    unsigned pollsLeft = 0;
  };
  struct Calibration {
    uint8_t state = 0;
    unsigned pollsLeft = 0;
  };

  Face CurrentFace() const;
  void Restart(Mode mode);
  bool HandleValid() const;
  void HandleApplicationPacket(const Packet& packet);
  void HandleLoaderPacket(const Packet& packet);
  void Execute(uint8_t command, const uint8_t* data, size_t size);
  void Answer(uint8_t command, const uint8_t* params);
  void QueueReply(uint8_t command, const uint8_t* data, size_t size);
  int64_t ClockSeconds() const;
  void ResetIdentity();
  void ResetDevice();
  void SetSerialField(const std::string& serial);
  // The iris driven from one position to another, step by step.
  void MoveIris(int32_t from, int32_t to);
  // A motor that reached its target.
  void Arrive(int lens);

  mutable std::mutex m_mutex;
  uint16_t m_vendor;
  uint16_t m_product;

  // Bus and handle.
  bool m_plugged = true;
  Mode m_mode = Mode::Application;
  uint32_t m_restartMs = 1000;
  uint32_t m_backAtMs = 0;
  bool m_restarting = false;
  uint64_t m_generation = 1;
  uint64_t m_openGeneration = 0;
  Face m_openFace = Face::None;
  std::deque<Reply> m_replies;

  // Faults.
  int64_t m_dropWriteIn = -1;
  int64_t m_timeOutReadIn = -1;
  bool m_corrupt = false;
  ReplyFault m_replyFault = ReplyFault::FirstPacketNotOne;
  bool m_answersSystemInfo = true;

  // Command reassembly.
  bool m_assembling = false;
  uint8_t m_asmCommand = 0;
  uint16_t m_asmNext = 0;
  uint32_t m_asmTotal = 0;
  std::vector<uint8_t> m_asmData;

  // Application state.
  uint32_t m_lightMask = 0;
  int m_filterSlot = 0;
  unsigned m_filterTurnPolls = 0;
  unsigned m_filterBusyLeft = 0;
  unsigned m_motorMovePolls = 0;
  Motor m_motors[3];
  double m_irisAperture = 0;
  int m_irisDirection = 0;  // of the last step: 1 opening, -1 closing
  unsigned m_calibrationPolls = 0;
  uint8_t m_calibrationFinal = 0;
  Calibration m_calibration[3];
  uint16_t m_steps[4][3][StepEntries] = {};
  std::array<uint8_t, IOBoardDeviceLayout::Bytes> m_device{};
  std::array<uint8_t, IOBoardIdentityLayout::Bytes> m_identity{};
  std::array<uint8_t, IOBoardSystemInfoLayout::Bytes> m_info{};
  int64_t m_clockBase = 0;
  uint32_t m_clockSetAtMs = 0;
  bool m_clockWritable = true;
  uint8_t m_plateType = 3;
  std::deque<uint8_t> m_plateSequence;
  bool m_statusFlag = false;
  bool m_powerButton = false;
  Signal m_indicator;
  Signal m_buzzer;
  uint32_t m_powerCommand = 0;
  uint32_t m_flashMode = 0;
  uint32_t m_lastErase = 0;
  std::vector<uint8_t> m_lastFlashWrite;
  std::array<uint8_t, 2> m_powerManager{};

  // Boot loader state.
  std::vector<Packet> m_loaderPackets;
  bool m_loaderConnected = false;
  uint32_t m_config[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  std::vector<uint8_t> m_image;
  uint32_t m_imageSize = 0;
  bool m_receivingImage = false;

  // Traffic.
  std::vector<Packet> m_appPackets;
  std::vector<uint8_t> m_commands;
  size_t m_writes = 0;
  size_t m_reads = 0;
  size_t m_enumerations = 0;
  size_t m_opens = 0;
  unsigned m_badChecksums = 0;

  // Script.
  bool m_scripted = false;
  std::deque<Reply> m_script;
};

}  // namespace km
