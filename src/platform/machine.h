// The emulated PC: one Machine holds the memory, the ports, the interrupt
// vectors, the clock, the video and keyboard hardware and the BIOS, DOS and
// run-time services that the program calls. It knows nothing of SDL, termios
// or files on screen: a host (src/host) drives it through HostLink.
//
// Time is cooperative. The program runs on one thread; interrupts and host
// events are delivered at idle points: every port read, every millisecond
// wait, every BIOS key wait and every explicit Idle() that a busy loop makes.
// With virtual time (tests, headless runs) the clock moves only at those
// points, so a run is exact and never sleeps.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/vga_attribute.h"
#include "platform/vga_dac.h"
#include "platform/vga_sequencer.h"

namespace platform {

class DosFileSystem;

using Ticks = int64_t;  // nanoseconds of emulated time
constexpr Ticks kMicrosecond = 1'000;
constexpr Ticks kMillisecond = 1'000'000;
constexpr Ticks kSecond = 1'000'000'000;
constexpr Ticks kNever = INT64_MAX;  // a time that never comes

// --- I/O ports ---------------------------------------------------------------
constexpr uint16_t kPicCommandPort = 0x20;      // 8259A master, OCW2 on write
constexpr uint8_t kPicEndOfInterrupt = 0x20;    // non-specific EOI
constexpr uint16_t kPitCounter0Port = 0x40;     // 8253/8254 counter 0: IRQ 0, the system timer
constexpr uint16_t kPitCounter2Port = 0x42;     // 8253/8254 counter 2: the speaker's square wave
constexpr uint16_t kPitControlPort = 0x43;      // 8253/8254 mode/command register (W)
constexpr uint16_t kKeyboardDataPort = 0x60;    // 8042 output buffer (R)
constexpr uint16_t kSystemControlPortB = 0x61;  // 8255 port B: bit 0 counter 2 gate, bit 1 speaker data
constexpr uint16_t kCrtcIndexPort = 0x3D4;      // colour CRTC address register
constexpr uint16_t kCrtcDataPort = 0x3D5;       // colour CRTC data register
constexpr uint16_t kInputStatus1Port = 0x3DA;   // Input Status Register 1 (R)

// The PIT counts a 1.193182 MHz clock (a third of the 14.31818 MHz crystal).
constexpr uint32_t kPitClockHz = 1'193'182;
// PIT control word (8254 data sheet): bits 7-6 the counter, bits 5-4 how
// its count is written (3: low byte, then high byte), bits 3-1 the mode.
constexpr uint8_t kPitCounterShift = 6;
constexpr uint8_t kPitAccessLowHigh = 0x30;
constexpr uint8_t kPitSquareWave = 0x06;  // mode 3
// Port 61h bits that let counter 2's square wave reach the speaker.
constexpr uint8_t kSpeakerGate = 0x01;
constexpr uint8_t kSpeakerData = 0x02;

// Input Status Register 1 bits (FreeVGA "External/General Registers").
constexpr uint8_t kStatusDisplayDisabled = 0x01;  // horizontal or vertical blanking
constexpr uint8_t kStatusVerticalRetrace = 0x08;

// CRT controller registers (FreeVGA "CRT Controller Registers").
enum class CrtcRegister : uint8_t {
  HorizontalTotal = 0x00,
  EndHorizontalDisplay = 0x01,
  StartHorizontalBlanking = 0x02,
  EndHorizontalBlanking = 0x03,
  StartHorizontalRetrace = 0x04,
  EndHorizontalRetrace = 0x05,
  VerticalTotal = 0x06,
  Overflow = 0x07,
  PresetRowScan = 0x08,    // bits 0-4 preset row scan, bits 5-6 byte panning
  MaximumScanLine = 0x09,  // bits 0-4 character height - 1
  CursorStart = 0x0A,      // bits 0-4 first scan line, bit 5 cursor disable
  CursorEnd = 0x0B,        // bits 0-4 last scan line
  StartAddressHigh = 0x0C,
  StartAddressLow = 0x0D,
  CursorLocationHigh = 0x0E,
  CursorLocationLow = 0x0F,
  VerticalRetraceStart = 0x10,
  VerticalRetraceEnd = 0x11,
  VerticalDisplayEnd = 0x12,
  Offset = 0x13,  // words per scan line / 2: 40 in 80-column modes
  UnderlineLocation = 0x14,
  StartVerticalBlanking = 0x15,
  EndVerticalBlanking = 0x16,
  ModeControl = 0x17,
  LineCompare = 0x18,
};
constexpr int kCrtcRegisterCount = 0x19;

// --- BIOS data area (segment 0040h) -----------------------------------------
namespace bda {
constexpr uint16_t kSegment = 0x0040;
constexpr uint16_t kKeyboardFlags = 0x17;   // byte: bit 5 NumLock, 6 CapsLock, 0-3 shifts
constexpr uint16_t kKeyboardFlags2 = 0x18;  // byte
constexpr uint16_t kAltKeypad = 0x19;       // byte: Alt+keypad code being composed
constexpr uint16_t kKeyBufferHead = 0x1A;   // word: offset in segment 40h
constexpr uint16_t kKeyBufferTail = 0x1C;   // word
constexpr uint16_t kKeyBuffer = 0x1E;       // 16 words up to 3Dh
constexpr uint16_t kKeyBufferEnd = 0x3E;
constexpr uint16_t kVideoMode = 0x49;       // byte
constexpr uint16_t kColumns = 0x4A;         // word
constexpr uint16_t kRegenLength = 0x4C;     // word
constexpr uint16_t kRegenStart = 0x4E;      // word: start address (bytes) of the page
constexpr uint16_t kCursorPosition = 0x50;  // 8 words: column low byte, row high byte
constexpr uint16_t kCursorShape = 0x60;     // word: end line low byte, start line high byte
constexpr uint16_t kActivePage = 0x62;      // byte
constexpr uint16_t kCrtcPort = 0x63;        // word: 3D4h colour, 3B4h mono
constexpr uint16_t kTimerTicks = 0x6C;      // dword: 18.2 Hz ticks since midnight
constexpr uint16_t kRowsMinusOne = 0x84;    // byte
constexpr uint16_t kCharHeight = 0x85;      // word: scan lines per character
constexpr uint16_t kKeyboardFlags3 = 0x96;  // byte: bit 1 E0h prefix seen
}  // namespace bda
constexpr uint8_t kNumLockFlag = 0x20;

constexpr size_t kMemorySize = 0x110000;         // the first MiB and the HMA
constexpr uint32_t kTextMemoryLinear = 0xB8000;  // colour text window
constexpr size_t kTextMemorySize = 0x8000;       // 32 KiB
constexpr uint16_t kTextSegment = 0xB800;
constexpr int kGraphicsWidth = 640;
constexpr int kGraphicsHeight = 480;

// Interrupt vectors the program meets.
constexpr uint8_t kTimerVector = 0x08;  // IRQ 0
constexpr uint8_t kKeyboardVector = 0x09;
constexpr uint8_t kMouseVector = 0x33;

struct FarPtr {
  uint16_t segment = 0;
  uint16_t offset = 0;
  constexpr uint32_t Linear() const { return (uint32_t{segment} << 4) + offset; }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// Thrown to end the program: Halt, the run-time error stop, a host that stops
// the run. The entry point (RunProgram) catches it and returns the code.
struct ProgramExit {
  int code = 0;
  std::string message;  // the line the program wrote as it ended, in CP437
};

// One input event from a host, applied when the clock reaches `at`.
struct InputEvent {
  enum class Kind : uint8_t { ScanCode, MouseMove, MouseButton };
  Ticks at = 0;
  Kind kind = Kind::ScanCode;
  int a = 0;  // ScanCode: the byte; MouseMove: dx; MouseButton: button (0 left, 1 right)
  // ScanCode: kTypedCharacter | the CP437 character the user typed with this
  // make code in their own keyboard layout, or 0 to let the BIOS translate
  // the key as a US keyboard; MouseMove: dy; MouseButton: 1 pressed, 0 released
  // ScanCode, also: kText for the codes of typed or pasted text, which wait
  // while the BIOS reads the keyboard and its key buffer is full.
  int b = 0;
  static constexpr int kTypedCharacter = 0x100;
  static constexpr int kText = 0x200;
};

class Machine;

// Storage that comes zeroed from the system (calloc, fresh pages for large
// blocks) and is not written again when the vector is made: the 1 MiB of
// memory costs only the pages the program touches, which keeps the start of
// a short run (a PNG export) quick.
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>& /*other*/) {}
  T* allocate(size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t /*n*/) { std::free(p); }
  template <typename U>
  void construct(U* /*p*/) noexcept {}  // value-initialised: already zero
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

// What a host offers the machine. All calls come from the program's thread.
class HostLink {
 public:
  virtual ~HostLink() = default;
  // At an idle point: take host events and queue them (Machine::QueueInput).
  // The host may block up to `may_block` waiting for an event (0: never).
  // A host may end the run here by throwing ProgramExit (e.g. script done).
  virtual void Pump(Machine& machine, Ticks may_block) = 0;
  // A frame of the display is due.
  virtual void Present(const Machine& /*machine*/) {}
  // The PC speaker: a square wave of `hz`, or silence for 0.
  virtual void Speaker(int /*hz*/) {}
  // The run-time's beep (Sound) began: a host that cannot play tones may
  // ring a bell instead. Tones a program makes on the ports are no beeps.
  virtual void Bell() {}
  // True when Pump returns as soon as the host has something for the
  // program (a key, the mouse, a close, a signal, its own redraw): while the
  // program waits (Idle, Delay), the machine then blocks in Pump until the
  // next thing that is due. Otherwise Pump blocks 1 ms at a time at most.
  virtual bool WakesOnInput() const { return false; }
  // Asked of a host that wakes on input, after a Present with nothing of the
  // program run since: when the picture would next change on its own (a
  // blink phase, a frame the host held back), or kNever.
  virtual Ticks NextChange(const Machine& /*machine*/) const { return kNever; }
  // True when the last Present showed nothing that the frame before it did
  // not: the program's last passes changed nothing on the screen.
  virtual bool PresentedNothingNew() const { return false; }
};

struct MachineOptions {
  bool virtual_time = true;
  size_t heap_bytes = 512 * 1024;
  size_t extended_bytes = 15 * 1024 * 1024;  // a 16 MiB PC: what lies above the first MiB
  bool mouse = true;                         // an INT 33h driver is installed
  std::vector<std::string> arguments;        // ParamStr(1..n)
  std::string start_directory;               // host directory that is C:'s current one ("" = cwd)
};

class Machine {
 public:
  explicit Machine(MachineOptions options = {});
  ~Machine();
  // The machine as a new one made with `options` (a new Id; the current
  // machine of the thread) that keeps only the host memory of the old one:
  // its conventional memory, video planes and extended-memory store,
  // cleared where they were written, so that nothing of the run before
  // remains and its pages need not be had from the system again (a batch
  // worker between pictures).
  void Reset(MachineOptions options);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The machine the program runs on (the most recently constructed live one).
  static Machine& Current();

  void AttachHost(HostLink* host) { host_ = host; }
  const MachineOptions& options() const { return options_; }
  // Unique for every machine of the process, so state kept across runs can
  // tell whether it belongs to the machine now running.
  uint64_t Id() const { return id_; }

  // --- Memory (real-mode 1 MiB + HMA, flat) --------------------------------
  uint8_t Peek(uint16_t segment, uint16_t offset) const { return memory_[Linear(segment, offset)]; }
  uint16_t PeekW(uint16_t segment, uint16_t offset) const;
  void Poke(uint16_t segment, uint16_t offset, uint8_t value) {
    const uint32_t at = Linear(segment, offset);
    poked_first_ = at < poked_first_ ? at : poked_first_;
    poked_last_ = at > poked_last_ ? at : poked_last_;
    memory_[at] = value;
  }
  void PokeW(uint16_t segment, uint16_t offset, uint16_t value);
  uint8_t* LinearPtr(uint32_t linear) {
    memory_exposed_ = true;  // written anywhere, for all Reset knows
    return memory_.data() + linear;
  }
  const uint8_t* LinearPtr(uint32_t linear) const { return memory_.data() + linear; }
  uint8_t* TextMemory() { return memory_.data() + kTextMemoryLinear; }
  const uint8_t* TextMemory() const { return LinearPtr(kTextMemoryLinear); }
  uint8_t BdaByte(uint16_t offset) const { return Peek(bda::kSegment, offset); }
  uint16_t BdaWord(uint16_t offset) const { return PeekW(bda::kSegment, offset); }
  void SetBdaByte(uint16_t offset, uint8_t v) { Poke(bda::kSegment, offset, v); }
  void SetBdaWord(uint16_t offset, uint16_t v) { PokeW(bda::kSegment, offset, v); }

  // --- Ports (each read is an idle point) ----------------------------------
  uint8_t PortIn(uint16_t port);
  void PortOut(uint16_t port, uint8_t value);
  void PortOutW(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1

  // --- Interrupts ----------------------------------------------------------
  void DisableInterrupts() { interrupts_enabled_ = false; }  // CLI
  void EnableInterrupts() { interrupts_enabled_ = true; }    // STI
  bool InterruptsEnabled() const { return interrupts_enabled_; }
  // A handler lives at a code address; installing it means storing that
  // address in the vector table, exactly as on a PC.
  FarPtr RegisterHandler(std::string name, std::function<void()> handler);
  std::string HandlerName(FarPtr address) const;   // "" when nothing lives there
  FarPtr GetIntVec(uint8_t vector) const;          // INT 21h AH=35h
  void SetIntVec(uint8_t vector, FarPtr address);  // INT 21h AH=25h
  void CallInterrupt(uint8_t vector);              // runs the handler the vector points at
  void CallHandler(FarPtr address);                // a far call to a handler (PUSHF, CALL FAR)
  FarPtr BiosKeyboardHandler() const { return bios_keyboard_handler_; }
  // True from the delivery of IRQ 1 until a handler writes EOI to port 20h;
  // no further keyboard interrupt is delivered meanwhile.
  bool Irq1InService() const { return irq1_in_service_; }

  // --- Time ------------------------------------------------------------------
  // The program's look at the clock (also one of the port reads of 3DAh):
  // an idle loop that reads it depends on time, and Idle never blocks it.
  Ticks Now() const {
    ++clock_reads_;
    return Clock();
  }
  bool VirtualTime() const { return options_.virtual_time; }
  // An idle point of a busy loop: delivers due events, pumps the host, may
  // present a frame. In real time it blocks on host events for up to 1 ms;
  // with a host that wakes on input, once a frame has shown that the loop
  // changes nothing on the screen and while the loop reads no clock, until
  // an event or a timer tick has been delivered to the program.
  void Idle();
  // The run-time's calibrated millisecond wait.
  void Delay(unsigned milliseconds);

  // --- Host input --------------------------------------------------------------
  void QueueInput(const InputEvent& event);
  bool InputPending() const { return !input_.empty(); }
  // True while text waits for room in the BIOS key buffer.
  bool TextWaiting() const;

  // --- Video BIOS (INT 10h) -------------------------------------------------
  void SetVideoMode(uint8_t mode);  // AH=00h: 03h (and 00h-02h, 07h) text, 12h graphics
  uint8_t VideoMode() const { return BdaByte(bda::kVideoMode); }
  void LoadRomFont8x16();                               // AX=1114h, BL=00h
  void LoadRomFont8x8();                                // AX=1112h, BL=00h
  void SetCursorShape(uint8_t ch, uint8_t cl);          // AH=01h, with the VGA cursor emulation
  void SetCursorPosition(uint8_t row, uint8_t column);  // AH=02h, page 0
  std::pair<uint8_t, uint8_t> CursorPosition() const;   // (row, column) of page 0
  uint16_t ReadCharAttr() const;                        // AH=08h, page 0: AH attribute, AL character
  void WritePixel(int x, int y, uint8_t colour);        // AH=0Ch, mode 12h
  // AX=1003h: BL=0 makes attribute bit 7 a bright background (intensity),
  // BL=1 makes it blink (the power-on setting, restored by every mode set).
  // It is bit 3 of the Attribute Controller's Mode Control register (10h).
  void SetBlinkIntensity(uint8_t bl);
  bool BlinkEnabled() const { return attribute_.Mode().Blink(); }
  // AX=1000h: BL an attribute controller register (palette 00h-0Fh, or
  // 10h-14h), BH its value. AX=1002h: the 16 palette registers and the
  // overscan colour from a 17-byte table (ES:DX). AX=1007h: BL's value (BH).
  // AX=1009h: the 17 bytes into a table.
  void SetPaletteRegister(uint8_t reg, uint8_t value);
  void SetAllPaletteRegisters(const uint8_t* table);
  uint8_t GetPaletteRegister(uint8_t reg) const;
  void GetAllPaletteRegisters(uint8_t* table) const;
  // AX=1010h: DAC register BX to DH red, CH green, CL blue. AX=1012h: CX
  // registers from BX on, from a table of three bytes each (ES:DX).
  // AX=1015h and AX=1017h read them the same ways. Values are 6 bits.
  void SetDacRegister(uint8_t index, DacColour colour);
  void SetDacBlock(int first, int count, const uint8_t* rgb);
  DacColour GetDacRegister(uint8_t index) const { return dac_.Get(index); }
  void GetDacBlock(int first, int count, uint8_t* rgb) const;
  // AX=1100h (AL=10h: recalculate): CX glyphs of BH bytes (1-32 lines) from
  // ES:BP, from character DX on, into font BL (0-7). With `recalculate` the
  // character height, the rows, the cursor and the BIOS data area follow
  // the font, as for the ROM fonts.
  void LoadUserFont(const uint8_t* glyphs, int count, int first, int font, int height, bool recalculate);
  // AX=1103h: BL to the sequencer's Character Map Select register.
  void SetCharacterMapSelect(uint8_t bl) {
    sequencer_[static_cast<uint8_t>(SequencerRegister::CharacterMapSelect)] = bl;
  }
  uint8_t Crtc(CrtcRegister reg) const { return crtc_[static_cast<uint8_t>(reg)]; }
  uint16_t CrtcStartAddress() const;  // 0Ch/0Dh, in characters
  // Plane 2: the eight fonts (see FontOffset), and font 0.
  const uint8_t* FontPlane() const { return font_plane_.data(); }
  const uint8_t* FontMemory() const { return font_plane_.data(); }  // 256 x 32 bytes, font 0
  const VgaDac& Dac() const { return dac_; }
  const AttributeController& Attribute() const { return attribute_; }
  uint8_t Sequencer(SequencerRegister reg) const { return sequencer_[static_cast<uint8_t>(reg)]; }
  const uint8_t* Pixels() const { return pixels_.data(); }  // 640 x 480 colour numbers
  bool TextMode() const { return VideoMode() != 0x12; }
  int TextRows() const { return BdaByte(bda::kRowsMinusOne) + 1; }
  int CharHeight() const { return BdaByte(bda::kCharHeight); }

  // --- Keyboard --------------------------------------------------------------
  uint16_t BiosReadKey();                          // INT 16h AH=00h: waits; AH scan, AL character
  bool BiosKeyAvailable(uint16_t* key = nullptr);  // INT 16h AH=01h
  void BiosStuffKey(uint16_t key);                 // puts a key in the BIOS buffer (used by INT 9)

  // --- Mouse (INT 33h, on a 640x200 grid in text modes) ---------------------
  uint16_t MouseReset();                                   // AX=0: FFFFh when a driver is installed
  void MouseGetState(int& x, int& y, int& buttons) const;  // AX=3
  void MouseSetPosition(int x, int y);                     // AX=4
  int MousePressCount(int button);                         // AX=5: presses since the last call
  bool MouseInstalled() const { return options_.mouse; }

  // --- Speaker -----------------------------------------------------------------
  // The run-time's Sound and NoSound: counter 2 set to a square wave of
  // `hz` and the speaker let through port 61h, then shut off again.
  void Sound(unsigned hz);
  void NoSound();
  // [hz, ms] of every tone the speaker played, however it was made.
  const std::vector<std::pair<int, int>>& Beeps() const { return beeps_; }
  // The speaker's course since its first tone: each tone as [hz, ms], and
  // each silence between two tones as [0, ms].
  const std::vector<std::pair<int, int>>& SpeakerRecord() const { return speaker_record_; }
  int SpeakerHz() const { return static_cast<int>(sound_hz_); }
  // The records keep this many entries; a longer run keeps its first ones.
  static constexpr size_t kSpeakerRecordLimit = 65536;

  // --- Heap ------------------------------------------------------------------
  // GetMem ends the program with run-time error 203 when the heap cannot hold
  // the block; callers that must not fail test MaxAvail first.
  uint8_t* GetMem(size_t bytes);
  // A block that the heap counts as `bytes` but that holds `host_bytes`
  // (at least `bytes`) of host memory: for records whose 4-byte far
  // pointers are wider host pointers here. Freed with FreeMem.
  uint8_t* GetMemWide(size_t bytes, size_t host_bytes);
  void FreeMem(uint8_t* block);
  size_t MaxAvail() const;
  void SetHeapLimit(size_t bytes) { options_.heap_bytes = bytes; }

  // --- Extended memory ---------------------------------------------------------
  // The XMS driver of a 386 with memory above 1 MiB (found through INT 2Fh
  // AX=4310h): blocks allocated by handle (function 09h), moved between
  // extended and conventional memory (0Bh) and freed (0Ah); the program
  // reaches their bytes only by moving them. A block comes zeroed here.
  using XmsHandle = uint16_t;             // 0: no block
  XmsHandle XmsAllocate(uint32_t bytes);  // 0 when the free memory cannot hold it
  // False, and nothing moved, when the range leaves the handle's block.
  bool XmsMoveToConventional(XmsHandle handle, uint32_t offset, uint8_t* to, uint32_t bytes) const;
  bool XmsMoveFromConventional(XmsHandle handle, uint32_t offset, const uint8_t* from, uint32_t bytes);
  void XmsFree(XmsHandle handle);
  size_t XmsFreeBytes() const;

  // --- Program end -------------------------------------------------------------
  // Runs the exit procedures (last added first), then ends the program.
  [[noreturn]] void Halt(int code, std::string message = {});
  // Run-time error stop: "Runtime error N" on the console, exit code N.
  [[noreturn]] void RunError(int code);
  // The code of the run-time error stop that ended the program, 0 for none:
  // the host then says why (Dos().LastFailure()).
  int RunErrorCode() const { return run_error_code_; }
  void AddExitProc(std::function<void()> proc) { exit_procs_.push_back(std::move(proc)); }

  // --- The title of the program's window ----------------------------------------
  // INT 2Fh AX=168Eh DX=0000h, as a DOS program under Windows 95 names its
  // window (CP437 text, at most 79 characters); empty: no title of its own.
  void SetWindowTitle(std::string_view title) { window_title_ = std::string(title.substr(0, 79)); }
  const std::string& WindowTitle() const { return window_title_; }

  // --- Standard error (INT 21h AH=40h, handle 2) -------------------------------
  // What the program wrote to the standard error handle; a host prints it
  // on its own standard error once it has given the terminal back.
  void WriteStandardError(std::string_view text) { standard_error_ += text; }
  const std::string& StandardErrorText() const { return standard_error_; }

  // --- Command line ----------------------------------------------------------
  int ParamCount() const { return static_cast<int>(options_.arguments.size()); }
  std::string ParamStr(int n) const;

  // --- Console layer (the run-time's CRT) ------------------------------------
  // The console's current and normal attribute; the program's drawing
  // attribute is CurrentAttr too.
  uint8_t CurrentAttr = 0x07;
  uint8_t NormalAttr = 0x07;
  uint8_t StartupTextMode = 0x03;
  void ConsoleInit();                          // mode check, StartupTextMode, NormalAttr from the cell under the cursor
  void ClrScr();                               // the screen blank in CurrentAttr, cursor top left
  void ConsoleWrite(std::string_view text);    // at the cursor in CurrentAttr; BEL BS CR LF act
  void ConsoleWriteLn(std::string_view text);  // text, then CR LF
  void GotoXY(int column, int row);            // 1-based, as the CRT counts
  int WhereX() const;
  int WhereY() const;
  void TextModeSet(uint8_t mode);  // BIOS mode set; CurrentAttr := NormalAttr

  // --- DOS file services -------------------------------------------------------
  DosFileSystem& Dos() { return *dos_; }

  // --- Display timing (for hosts and tests) ------------------------------------
  Ticks FramePeriod() const;  // 70 Hz text, 60 Hz mode 12h
  uint8_t InputStatus1At(Ticks t) const;

 private:
  // The host memory a machine is made with: empty, or a reset machine's,
  // cleared (font 0 aside, which a text mode set writes whole).
  struct Storage {
    std::vector<uint8_t, ZeroedAllocator<uint8_t>> memory;
    std::vector<uint8_t, ZeroedAllocator<uint8_t>> font_plane;
    std::vector<uint8_t, ZeroedAllocator<uint8_t>> pixels;
    std::vector<std::vector<uint8_t>> xms_spare;
  };
  Machine(MachineOptions options, Storage storage);
  static uint32_t Linear(uint16_t segment, uint16_t offset) { return ((uint32_t{segment} << 4) + offset) & 0x10FFFF; }
  void DeliverDueEvents();
  void ApplyEvent(const InputEvent& event);
  void IdlePoint(Ticks virtual_step, Ticks may_block);
  Ticks RealNow() const;
  uint8_t PolledInputStatus1();
  // The clock as the machine itself reads it (not the program's look). In
  // real time it never goes back from a point that a read of port 3DAh
  // moved it on to (clock_floor_), a little ahead of the host's clock.
  Ticks Clock() const { return options_.virtual_time ? virtual_now_ : std::max(RealNow(), clock_floor_); }
  void PumpHost(Ticks may_block);
  bool PresentIfDue();
  bool WaitsInHost() const;
  void WaitInHost(Ticks deadline, bool until_delivered);
  void ConsolePutChar(uint8_t ch);
  void ConsoleScrollUp();
  void SetCrtc(CrtcRegister reg, uint8_t value) { crtc_[static_cast<uint8_t>(reg)] = value; }
  void InstallBiosKeyboard();
  void BiosKeyboardInterrupt();
  void PitControl(uint8_t value);
  void PitCount(int counter, uint8_t value);
  void UpdateSpeaker(bool restarted);
  // Whether INT 08h points elsewhere than the BIOS's own handler; with the
  // tick's due time it is the test of every idle point, so it stays inline.
  bool TimerHooked() const {
    constexpr uint16_t kAt = kTimerVector * 4;
    const auto word = [this](uint16_t at) { return Peek(0, at) | Peek(0, static_cast<uint16_t>(at + 1)) << 8; };
    return word(kAt) != bios_timer_handler_.offset || word(kAt + 2) != bios_timer_handler_.segment;
  }
  Ticks TimerPeriod() const;
  void DeliverTimerTicksIfDue(Ticks now) {
    if (next_timer_tick_ <= now && interrupts_enabled_ && !delivering_ && TimerHooked()) DeliverTimerTicks();
  }
  void DeliverTimerTicks();

  MachineOptions options_;
  uint64_t id_ = 0;
  HostLink* host_ = nullptr;
  std::vector<uint8_t, ZeroedAllocator<uint8_t>> memory_;
  // What of memory_ was written: the bytes Poke wrote between these (none
  // while first > last), the text window, and anything once a writable
  // pointer into it was handed out.
  uint32_t poked_first_ = UINT32_MAX;
  uint32_t poked_last_ = 0;
  bool memory_exposed_ = false;
  std::array<uint8_t, kCrtcRegisterCount> crtc_{};
  uint8_t crtc_index_ = 0;
  // Plane 2 and the mode-12h pixels come zeroed from the system and are
  // cleared again by a mode set only where something was written: a run
  // that never draws a pixel or loads a font of its own never touches them.
  std::vector<uint8_t, ZeroedAllocator<uint8_t>> font_plane_;
  uint8_t fonts_written_ = 0;  // bit n: font n holds more than its ROM glyphs
  VgaDac dac_;
  AttributeController attribute_;
  std::array<uint8_t, kSequencerRegisterCount> sequencer_ = kSequencerMode03;
  uint8_t sequencer_index_ = 0;
  std::vector<uint8_t, ZeroedAllocator<uint8_t>> pixels_;
  bool pixels_written_ = false;
  bool interrupts_enabled_ = true;
  bool irq1_in_service_ = false;
  bool delivering_ = false;
  uint64_t deliveries_ = 0;  // events applied and timer ticks delivered
  bool booted_ = false;
  uint8_t keyboard_latch_ = 0;
  int typed_character_ = 0;  // InputEvent::b of the scan code being delivered
  std::unordered_map<uint32_t, std::pair<std::string, std::function<void()>>> handlers_;
  uint16_t next_handler_offset_ = 0;
  FarPtr bios_keyboard_handler_;
  std::deque<InputEvent> input_;
  // time
  Ticks virtual_now_ = 0;
  int64_t real_start_ns_ = 0;
  Ticks next_frame_ = 0;
  Ticks last_pump_ = 0;
  mutable uint64_t clock_reads_ = 0;  // Now() calls outside the host's calls
  uint64_t clock_reads_at_idle_ = 0;  // clock_reads_ as the last Idle returned
  bool screen_settled_ = false;       // the last Present showed nothing new
  uint8_t last_status_ = 0;           // the last read of port 3DAh, and when
  Ticks last_status_at_ = -kSecond;
  Ticks clock_floor_ = 0;  // where a poll of port 3DAh moved the real-time clock on to
  // mouse
  int mouse_x_ = 320, mouse_y_ = 100, mouse_buttons_ = 0;
  std::array<int, 2> mouse_presses_{};
  // the 8253/8254 timer: counters 0 (IRQ 0) and 2 (the speaker)
  struct PitCounter {
    uint32_t reload = 0x10000;  // a count of 0 is 65536
    uint8_t access = kPitAccessLowHigh;
    bool high_next = false;  // low/high access: the next byte is the high one
    uint8_t low = 0;
  };
  std::array<PitCounter, 3> pit_{};
  uint8_t port_b_ = 0;
  FarPtr bios_timer_handler_;
  bool irq0_in_service_ = false;
  Ticks next_timer_tick_ = 0;
  // speaker
  unsigned sound_hz_ = 0;
  Ticks sound_start_ = 0;
  Ticks sound_end_ = -1;  // when the last tone ended (-1: none yet)
  std::vector<std::pair<int, int>> beeps_;
  std::vector<std::pair<int, int>> speaker_record_;
  // heap
  std::unordered_map<uint8_t*, size_t> heap_blocks_;
  size_t heap_used_ = 0;
  std::vector<std::function<void()>> exit_procs_;
  int run_error_code_ = 0;
  // extended memory
  // A block: its size, and its bytes up to the last nonzero one written
  // (the rest reads as zero; platform/extended_memory.cpp).
  struct XmsBlock {
    size_t size = 0;
    std::vector<uint8_t> data;
  };
  void KeepXmsMemory(std::vector<uint8_t> data);
  std::unordered_map<XmsHandle, XmsBlock> xms_blocks_;
  std::vector<std::vector<uint8_t>> xms_spare_;  // memory of freed blocks, empty, for the next ones
  size_t xms_used_ = 0;
  XmsHandle next_xms_handle_ = 1;
  std::string standard_error_;
  std::string window_title_;
  std::unique_ptr<DosFileSystem> dos_;
  Machine* previous_current_ = nullptr;
};

// The machine the program runs on.
inline Machine& pc() { return Machine::Current(); }

// Runs `program` as the PC's program: returns its exit code (0 when it
// returns normally, which runs the exit procedures like Halt(0)).
int RunProgram(Machine& machine, const std::function<void()>& program, std::string* message = nullptr);

}  // namespace platform
