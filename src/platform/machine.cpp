// The Machine core: memory, ports, the vector table, the clock and idle
// points, the heap, the speaker and the program's end. The video BIOS, the
// keyboard, the mouse and the console layer live in files of their own.
#include "platform/machine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "platform/dos.h"
#include "platform/vga.h"

namespace platform {

namespace {

// The current machine is the thread's own: a thread that makes machines
// runs on them, and threads that each make their own (batch PNG export)
// never see each other's.
thread_local Machine* g_current = nullptr;

// Every machine alive on this thread, oldest first: when the current one
// goes, the newest of the others becomes current, whatever order they were
// made and dropped in.
std::vector<Machine*>& LiveMachines() {
  thread_local std::vector<Machine*> live;
  return live;
}
std::atomic<uint64_t> g_machines_made{0};

// Virtual time that one idle point costs: a port access on the ISA bus takes
// about a microsecond; one pass of a busy polling loop a few more.
constexpr Ticks kPortReadStep = 1 * kMicrosecond;
constexpr Ticks kIdleStep = 10 * kMicrosecond;
// In real time, how often port reads pump the host at most.
constexpr Ticks kRealPumpInterval = 500 * kMicrosecond;

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The heap hands out blocks in 8-byte units, like the run-time's.
size_t HeapUnits(size_t bytes) { return (bytes + 7) & ~size_t{7}; }

}  // namespace

Machine::Machine(MachineOptions options) : Machine(std::move(options), Storage{}) {}

Machine::Machine(MachineOptions options, Storage storage)
    : options_(std::move(options)),
      memory_(std::move(storage.memory)),
      font_plane_(std::move(storage.font_plane)),
      pixels_(std::move(storage.pixels)),
      xms_spare_(std::move(storage.xms_spare)),
      dos_(std::make_unique<DosFileSystem>(options_.start_directory)) {
  // Zero, as ZeroedAllocator gives it (or as Reset left it).
  memory_.resize(kMemorySize);
  font_plane_.resize(kFontPlaneSize);
  pixels_.resize(static_cast<size_t>(kGraphicsWidth) * kGraphicsHeight);
  id_ = ++g_machines_made;
  previous_current_ = g_current;
  g_current = this;
  LiveMachines().push_back(this);
  real_start_ns_ = SteadyNanoseconds();

  // The machine starts as a PC leaves DOS: colour text mode 03h, a blank
  // screen in 07h, the cursor top left, NumLock on.
  SetBdaWord(bda::kCrtcPort, kCrtcIndexPort);
  SetBdaWord(bda::kKeyBufferHead, bda::kKeyBuffer);
  SetBdaWord(bda::kKeyBufferTail, bda::kKeyBuffer);
  SetBdaByte(bda::kKeyboardFlags, kNumLockFlag);
  InstallBiosKeyboard();
  // The BIOS's INT 08h: the tick count at 0040:006C, 18.2 times a second
  // (counter 0 at 65536), then the end of the interrupt.
  bios_timer_handler_ = RegisterHandler("bios timer", [this] {
    constexpr uint32_t kTicksADay = 0x1800B0;
    const uint32_t ticks = BdaWord(bda::kTimerTicks) | (uint32_t{BdaWord(bda::kTimerTicks + 2)} << 16);
    const uint32_t next = ticks + 1 >= kTicksADay ? 0 : ticks + 1;
    SetBdaWord(bda::kTimerTicks, static_cast<uint16_t>(next));
    SetBdaWord(bda::kTimerTicks + 2, static_cast<uint16_t>(next >> 16));
    PortOut(kPicCommandPort, kPicEndOfInterrupt);
  });
  SetIntVec(kTimerVector, bios_timer_handler_);
  if (options_.mouse) SetIntVec(kMouseVector, RegisterHandler("mouse driver", [] {}));
  SetVideoMode(0x03);
  booted_ = true;
}

Machine::~Machine() {
  for (auto& [block, size] : heap_blocks_) std::free(block);
  auto& live = LiveMachines();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (g_current == this) g_current = live.empty() ? nullptr : live.back();
}

void Machine::Reset(MachineOptions options) {
  Storage storage;
  if (memory_exposed_) {
    std::fill(memory_.begin(), memory_.end(), uint8_t{0});
  } else {
    if (poked_first_ <= poked_last_) std::memset(&memory_[poked_first_], 0, poked_last_ - poked_first_ + 1);
    std::memset(TextMemory(), 0, kTextMemorySize);
  }
  for (int font = 1; font < kFontCount; ++font) {
    if ((fonts_written_ >> font) & 1) std::memset(&font_plane_[FontOffset(font)], 0, kFontBytes);
  }
  if (pixels_written_) std::fill(pixels_.begin(), pixels_.end(), uint8_t{0});
  for (auto& [handle, block] : xms_blocks_) KeepXmsMemory(std::move(block.data));
  storage.memory = std::move(memory_);
  storage.font_plane = std::move(font_plane_);
  storage.pixels = std::move(pixels_);
  storage.xms_spare = std::move(xms_spare_);
  // Every other part of the machine is made anew: nothing of the run
  // before can remain in it.
  this->~Machine();
  new (this) Machine(std::move(options), std::move(storage));
}

Machine& Machine::Current() {
  if (g_current == nullptr) throw std::logic_error("no Machine is running");
  return *g_current;
}

uint16_t Machine::PeekW(uint16_t segment, uint16_t offset) const {
  return static_cast<uint16_t>(Peek(segment, offset) | (Peek(segment, static_cast<uint16_t>(offset + 1)) << 8));
}

void Machine::PokeW(uint16_t segment, uint16_t offset, uint16_t value) {
  Poke(segment, offset, static_cast<uint8_t>(value));
  Poke(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

// --- Ports -------------------------------------------------------------------

uint8_t Machine::PortIn(uint16_t port) {
  IdlePoint(kPortReadStep, 0);
  switch (port) {
    case kKeyboardDataPort:
      return keyboard_latch_;
    case kCrtcIndexPort:
      return crtc_index_;
    case kCrtcDataPort:
      return crtc_index_ < kCrtcRegisterCount ? crtc_[crtc_index_] : 0xFF;
    case kInputStatus1Port:
      attribute_.ResetFlipFlop();
      if (options_.virtual_time) return InputStatus1At(Now());  // the program looks at the clock
      return PolledInputStatus1();
    case kAttributeAddressDataPort:
    case kAttributeDataReadPort:
      return attribute_.PortIn(port);
    case kSequencerIndexPort:
      return sequencer_index_;
    case kSequencerDataPort:
      return sequencer_index_ < kSequencerRegisterCount ? sequencer_[sequencer_index_] : 0xFF;
    case kDacPelMaskPort:
    case kDacReadIndexPort:
    case kDacWriteIndexPort:
    case kDacDataPort:
      return dac_.PortIn(port);
    case kSystemControlPortB:
      return port_b_;
    default:
      return 0xFF;  // nothing answers on an open bus
  }
}

void Machine::PortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case kPicCommandPort:
      // A non-specific EOI ends the highest-priority IRQ in service.
      if (value == kPicEndOfInterrupt) {
        if (irq0_in_service_) {
          irq0_in_service_ = false;
        } else {
          irq1_in_service_ = false;
        }
      }
      break;
    case kPitControlPort:
      PitControl(value);
      break;
    case kPitCounter0Port:
      PitCount(0, value);
      break;
    case kPitCounter2Port:
      PitCount(2, value);
      break;
    case kSystemControlPortB:
      port_b_ = value;
      UpdateSpeaker(false);
      break;
    case kCrtcIndexPort:
      crtc_index_ = value;
      break;
    case kCrtcDataPort:
      if (crtc_index_ < kCrtcRegisterCount) crtc_[crtc_index_] = value;
      break;
    case kAttributeAddressDataPort:
      attribute_.PortOut(port, value);
      break;
    case kSequencerIndexPort:
      sequencer_index_ = value;
      break;
    case kSequencerDataPort:
      if (sequencer_index_ < kSequencerRegisterCount) sequencer_[sequencer_index_] = value;
      break;
    case kDacPelMaskPort:
    case kDacReadIndexPort:
    case kDacWriteIndexPort:
    case kDacDataPort:
      dac_.PortOut(port, value);
      break;
    default:
      break;
  }
}

void Machine::PortOutW(uint16_t port, uint16_t value) {
  PortOut(port, static_cast<uint8_t>(value));
  PortOut(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint16_t Machine::CrtcStartAddress() const {
  return static_cast<uint16_t>((Crtc(CrtcRegister::StartAddressHigh) << 8) | Crtc(CrtcRegister::StartAddressLow));
}

namespace {

// One mode's timing, its dot in nanoseconds, and the dot the beam is at
// `t` (counted from the clock's start); templates, so that each mode's
// divisions are by constants.
template <bool kText>
constexpr const DisplayTiming& kTimingOf = kText ? kTextTiming : kGraphicsTiming;
template <bool kText>
constexpr double kDotNs = 1e9 / static_cast<double>(kTimingOf<kText>.dot_clock_hz);
template <bool kText>
int64_t DotAt(Ticks t) {
  return static_cast<int64_t>(static_cast<double>(t) / kDotNs<kText>);
}

// The status bits of one mode's timing at `t`.
template <bool kText>
uint8_t InputStatus1Of(Ticks t) {
  constexpr const DisplayTiming& timing = kTimingOf<kText>;
  const int64_t dot = DotAt<kText>(t);
  const int64_t line_of_all = dot / timing.dots_per_line;
  const int dot_in_line = static_cast<int>(dot % timing.dots_per_line);
  const int line = static_cast<int>(line_of_all % timing.lines);
  uint8_t status = 0;
  if (dot_in_line >= timing.visible_dots || line >= timing.visible_lines) status |= kStatusDisplayDisabled;
  if (line >= timing.retrace_first && line < timing.retrace_first + timing.retrace_lines) {
    status |= kStatusVerticalRetrace;
  }
  return status;
}

// When the status bits at `t` next change, where that is in the vertical
// blanking interval (there only the retrace and the interval's end change
// them); `t` itself elsewhere, where the horizontal blanking changes them
// every line.
template <bool kText>
Ticks InputStatus1SteadyUntil(Ticks t) {
  constexpr const DisplayTiming& timing = kTimingOf<kText>;
  const int64_t dot = DotAt<kText>(t);
  const int64_t line_of_all = dot / timing.dots_per_line;
  const int line = static_cast<int>(line_of_all % timing.lines);
  if (line < timing.visible_lines) return t;
  int next = timing.lines;
  if (line < timing.retrace_first) {
    next = timing.retrace_first;
  } else if (line < timing.retrace_first + timing.retrace_lines) {
    next = timing.retrace_first + timing.retrace_lines;
  }
  const int64_t change = (line_of_all - line + next) * timing.dots_per_line;
  return static_cast<Ticks>(static_cast<double>(change) * kDotNs<kText>);
}

// When the status bits at `t` next change, if that is no later than
// `limit`; kNever otherwise. The bits change only where a line's visible
// dots end and where a line begins.
template <bool kText>
Ticks InputStatus1ChangeAfter(Ticks t, Ticks limit) {
  constexpr const DisplayTiming& timing = kTimingOf<kText>;
  const uint8_t status = InputStatus1Of<kText>(t);
  int64_t dot = DotAt<kText>(t);
  while (true) {
    const int64_t line_start = dot - dot % timing.dots_per_line;
    dot = dot - line_start < timing.visible_dots ? line_start + timing.visible_dots : line_start + timing.dots_per_line;
    // The first tick of that dot.
    auto at = static_cast<Ticks>(static_cast<double>(dot) * kDotNs<kText>);
    while (DotAt<kText>(at) < dot) ++at;
    while (at > t + 1 && DotAt<kText>(at - 1) >= dot) --at;
    if (at > limit) return kNever;
    if (InputStatus1Of<kText>(at) != status) return at;
  }
}

}  // namespace

// The program's read of port 3DAh. A loop that polls it through the
// vertical blanking interval sees the same bits for a millisecond and more;
// in real time the machine waits in the host meanwhile (events and frames
// still come) until shortly before they change, then the loop polls on.
uint8_t Machine::PolledInputStatus1() {
  // Reads closer together than this are a polling loop.
  constexpr Ticks kPollGap = 20 * kMicrosecond;
  // How long before the change the wait ends: more than a wake-up takes.
  constexpr Ticks kWakeAhead = 200 * kMicrosecond;
  // A change at most this far off is not waited for: the clock moves on to
  // it at once (the loop would only have spun the host until then). The
  // clock stays at most this far ahead of the host's.
  constexpr Ticks kLongestSkip = 2 * kWakeAhead + 100 * kMicrosecond;
  Ticks now = Now();  // the program looks at the clock
  uint8_t status = InputStatus1At(now);
  if (status == last_status_ && now - last_status_at_ < kPollGap) {
    const Ticks limit = RealNow() + kLongestSkip;
    const Ticks change =
        TextMode() ? InputStatus1ChangeAfter<true>(now, limit) : InputStatus1ChangeAfter<false>(now, limit);
    if (change != kNever) {
      clock_floor_ = change;
      now = change;
      status = InputStatus1At(now);
    } else if (WaitsInHost()) {
      const Ticks steady = TextMode() ? InputStatus1SteadyUntil<true>(now) : InputStatus1SteadyUntil<false>(now);
      if (steady - now > 2 * kWakeAhead) {
        WaitInHost(steady - kWakeAhead, false);
        now = Clock();
        status = InputStatus1At(now);
      }
    }
  }
  last_status_ = status;
  last_status_at_ = Clock();
  return status;
}

// The status bits are computed from the clock whenever port 3DAh is read,
// never stored, with the timing of the mode's registers (platform/vga.h).
uint8_t Machine::InputStatus1At(Ticks t) const {
  return TextMode() ? InputStatus1Of<true>(t) : InputStatus1Of<false>(t);
}

Ticks Machine::FramePeriod() const { return ModeTiming(*this).FramePeriod(); }

// --- Interrupts ----------------------------------------------------------------

namespace {

// A value of the machine set for the length of a scope and given `after` when
// the scope ends, however it ends: a run that halts inside an interrupt
// handler unwinds through the scopes below, and the machine is left as after
// an IRET, ready to run again.
template <typename T>
class ScopedValue {
 public:
  ScopedValue(T& value, T during, T after) : value_(value), after_(after) { value_ = during; }
  ~ScopedValue() { value_ = after_; }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& value_;
  T after_;
};

// A flag set for a scope and put back as it was.
class ScopedFlag : public ScopedValue<bool> {
 public:
  ScopedFlag(bool& flag, bool during) : ScopedValue<bool>(flag, during, flag) {}
};

// The in-service bit of an IRQ: set while its handler runs and left for the
// handler's EOI to clear, unless the handler is left by unwinding.
class InServiceUntilEoi {
 public:
  explicit InServiceUntilEoi(bool& in_service) : in_service_(in_service) { in_service_ = true; }
  ~InServiceUntilEoi() {
    if (std::uncaught_exceptions() > exceptions_) in_service_ = false;
  }
  InServiceUntilEoi(const InServiceUntilEoi&) = delete;
  InServiceUntilEoi& operator=(const InServiceUntilEoi&) = delete;

 private:
  bool& in_service_;
  int exceptions_ = std::uncaught_exceptions();
};

}  // namespace

FarPtr Machine::RegisterHandler(std::string name, std::function<void()> handler) {
  // Handlers of the machine's own services live in the BIOS segment; the
  // program's in a code segment of its own.
  const bool bios = !booted_;
  FarPtr address{static_cast<uint16_t>(bios ? 0xF000 : 0x1000), static_cast<uint16_t>(0xE000 + next_handler_offset_)};
  next_handler_offset_ = static_cast<uint16_t>(next_handler_offset_ + 0x10);
  handlers_[address.Linear()] = {std::move(name), std::move(handler)};
  return address;
}

std::string Machine::HandlerName(FarPtr address) const {
  const auto it = handlers_.find(address.Linear());
  return it == handlers_.end() ? std::string() : it->second.first;
}

FarPtr Machine::GetIntVec(uint8_t vector) const {
  const uint16_t at = static_cast<uint16_t>(vector * 4);
  return FarPtr{PeekW(0, static_cast<uint16_t>(at + 2)), PeekW(0, at)};
}

void Machine::SetIntVec(uint8_t vector, FarPtr address) {
  const uint16_t at = static_cast<uint16_t>(vector * 4);
  PokeW(0, at, address.offset);
  PokeW(0, static_cast<uint16_t>(at + 2), address.segment);
}

void Machine::CallInterrupt(uint8_t vector) { CallHandler(GetIntVec(vector)); }

void Machine::CallHandler(FarPtr address) {
  const auto it = handlers_.find(address.Linear());
  if (it == handlers_.end()) return;  // a vector pointing at an IRET
  // An interrupt gate clears IF; IRET puts the flags back, and so does a run
  // that ends inside the handler.
  const ScopedFlag gate(interrupts_enabled_, false);
  it->second.second();
}

// --- Time and idle points ----------------------------------------------------

Ticks Machine::RealNow() const { return SteadyNanoseconds() - real_start_ns_; }

void Machine::QueueInput(const InputEvent& event) {
  // Events keep their order; one that is stamped earlier than the last
  // queued one is applied right after it.
  InputEvent e = event;
  if (!input_.empty() && e.at < input_.back().at) e.at = input_.back().at;
  input_.push_back(e);
}

void Machine::ApplyEvent(const InputEvent& event) {
  ++deliveries_;
  switch (event.kind) {
    case InputEvent::Kind::ScanCode: {
      keyboard_latch_ = static_cast<uint8_t>(event.a);
      const ScopedValue<int> typed(typed_character_, event.b, 0);
      // IRQ 1 stays in service until the handler sends the EOI; a run that
      // ends inside the handler never will, so then the PIC is cleared.
      const InServiceUntilEoi in_service(irq1_in_service_);
      CallInterrupt(kKeyboardVector);
      break;
    }
    case InputEvent::Kind::MouseMove:
      mouse_x_ = std::clamp(mouse_x_ + event.a, 0, 639);
      mouse_y_ = std::clamp(mouse_y_ + event.b, 0, 199);
      break;
    case InputEvent::Kind::MouseButton: {
      const int bit = 1 << (event.a & 1);
      if (event.b) {
        if (!(mouse_buttons_ & bit)) ++mouse_presses_[event.a & 1];
        mouse_buttons_ |= bit;
      } else {
        mouse_buttons_ &= ~bit;
      }
      break;
    }
  }
}

// Text is the host's to hold, not the keyboard's to drop: while the BIOS's
// own handler reads the keyboard and its buffer has no room, the next key
// of the text waits until the program reads one (a real keyboard would beep
// and lose it). Under a handler of the program's own it goes in at once.
bool Machine::TextWaiting() const {
  if (input_.empty()) return false;
  const InputEvent& e = input_.front();
  if (e.kind != InputEvent::Kind::ScanCode || !(e.b & InputEvent::kText)) return false;
  if (GetIntVec(kKeyboardVector) != bios_keyboard_handler_) return false;
  uint16_t next = static_cast<uint16_t>(BdaWord(bda::kKeyBufferTail) + 2);
  if (next >= bda::kKeyBufferEnd) next = bda::kKeyBuffer;
  return next == BdaWord(bda::kKeyBufferHead);
}

void Machine::DeliverDueEvents() {
  if (delivering_ || !interrupts_enabled_ || input_.empty()) return;
  const ScopedFlag delivering(delivering_, true);
  const Ticks now = Clock();
  while (!input_.empty() && input_.front().at <= now) {
    const InputEvent& e = input_.front();
    // IRQ 1 waits while the previous one is still in service (no EOI yet).
    if (e.kind == InputEvent::Kind::ScanCode && irq1_in_service_) break;
    if (TextWaiting()) break;
    const InputEvent event = e;
    input_.pop_front();
    ApplyEvent(event);
  }
}

void Machine::IdlePoint(Ticks virtual_step, Ticks may_block) {
  if (options_.virtual_time) {
    virtual_now_ += virtual_step;
    if (host_ != nullptr) PumpHost(0);
  } else {
    const Ticks now = Clock();
    if (host_ != nullptr && (may_block > 0 || now - last_pump_ >= kRealPumpInterval)) {
      last_pump_ = now;
      PumpHost(may_block);
    }
  }
  if (!input_.empty()) DeliverDueEvents();
  DeliverTimerTicksIfDue(Clock());
  if (host_ != nullptr && Clock() >= next_frame_) PresentIfDue();
}

// The host's own looks at the clock are not the program's.
void Machine::PumpHost(Ticks may_block) {
  const uint64_t reads = clock_reads_;
  host_->Pump(*this, may_block);
  clock_reads_ = reads;
}

bool Machine::PresentIfDue() {
  if (host_ == nullptr || Clock() < next_frame_) return false;
  const Ticks period = FramePeriod();
  next_frame_ = std::max(next_frame_ + period, Clock() - period);
  const uint64_t reads = clock_reads_;
  host_->Present(*this);
  screen_settled_ = host_->PresentedNothingNew();
  clock_reads_ = reads;
  return true;
}

bool Machine::WaitsInHost() const {
  return !options_.virtual_time && host_ != nullptr && !delivering_ && interrupts_enabled_ && host_->WakesOnInput();
}

// Real time, with a host that wakes on input: blocks in the host's Pump
// until `deadline`, or (`until_delivered`) until an event or a timer tick
// has reached the program, whichever comes first. It wakes for what is due
// meanwhile: the next queued event, the next tick of a hooked timer, the
// next frame while the program may have changed the screen, and, once a
// frame has been presented with nothing of the program run since, only
// the frame that the host says changes on its own (a blink phase).
void Machine::WaitInHost(Ticks deadline, bool until_delivered) {
  // Long enough to cost nothing, short enough that nothing waits long on a
  // due time this does not know of.
  constexpr Ticks kLongestBlock = kSecond;
  uint64_t delivered = deliveries_;
  bool presented = false;
  while (true) {
    const Ticks now = Clock();
    if (now >= deadline) return;
    Ticks screen = next_frame_;
    if (presented && next_frame_ < deadline) {
      const uint64_t reads = clock_reads_;
      screen = std::max(next_frame_, host_->NextChange(*this));
      clock_reads_ = reads;
    }
    Ticks wake = std::min(deadline, screen);
    if (interrupts_enabled_) {
      if (TimerHooked() && !irq0_in_service_) wake = std::min(wake, next_timer_tick_);
      // An event that must wait for the program (an EOI, room in the key
      // buffer) is no reason to wake.
      if (!input_.empty() && !TextWaiting() &&
          !(input_.front().kind == InputEvent::Kind::ScanCode && irq1_in_service_)) {
        wake = std::min(wake, input_.front().at);
      }
    }
    last_pump_ = now;
    // The host blocks by its own clock, which a poll of port 3DAh may have
    // left a little behind.
    PumpHost(std::clamp<Ticks>(wake - RealNow(), 0, kLongestBlock));
    if (!input_.empty()) DeliverDueEvents();
    DeliverTimerTicksIfDue(Clock());
    if (deliveries_ != delivered) {
      if (until_delivered) {
        PresentIfDue();
        screen_settled_ = false;  // the program is to answer it
        return;
      }
      delivered = deliveries_;
      presented = false;
    }
    if (PresentIfDue()) {
      // A frame that showed the program's last changes: the loop goes on.
      if (until_delivered && !screen_settled_) return;
      presented = true;
    }
  }
}

void Machine::Idle() {
  if (WaitsInHost() && screen_settled_ && clock_reads_ == clock_reads_at_idle_) {
    WaitInHost(kNever, true);
  } else {
    IdlePoint(kIdleStep, kMillisecond);
  }
  clock_reads_at_idle_ = clock_reads_;
}

void Machine::Delay(unsigned milliseconds) {
  const Ticks deadline = Clock() + static_cast<Ticks>(milliseconds) * kMillisecond;
  if (options_.virtual_time) {
    // Jump from event to event; a host pump between them lets a script feed
    // what comes next.
    while (true) {
      if (host_ != nullptr) PumpHost(0);
      Ticks next = deadline;
      if (!input_.empty() && interrupts_enabled_ && !TextWaiting() && input_.front().at < next)
        next = std::max(input_.front().at, virtual_now_);
      if (host_ != nullptr) next = std::min(next, std::max(next_frame_, virtual_now_));
      if (TimerHooked()) next = std::min(next, std::max(next_timer_tick_, virtual_now_));
      if (next <= virtual_now_ && next < deadline) next = virtual_now_ + kIdleStep;
      virtual_now_ = std::min(next, deadline);
      IdlePoint(0, 0);
      if (virtual_now_ >= deadline) break;
    }
    return;
  }
  if (WaitsInHost()) {
    WaitInHost(deadline, false);
    return;
  }
  while (Clock() < deadline) IdlePoint(0, std::min(kMillisecond, deadline - Clock()));
}

// --- The 8253/8254 timer and the speaker ------------------------------------------

void Machine::PitControl(uint8_t value) {
  const int counter = value >> kPitCounterShift;
  if (counter == 1 || counter == 3) return;  // counter 1 refreshes memory; 3 is the 8254's read-back
  const uint8_t access = value & kPitAccessLowHigh;
  if (access == 0) return;  // a counter latch: nothing here reads counts back
  PitCounter& c = pit_[static_cast<size_t>(counter)];
  c.access = access;
  c.high_next = false;
}

// A count written in full reloads the counter: counter 0 then starts its
// next period, counter 2 its square wave.
void Machine::PitCount(int counter, uint8_t value) {
  PitCounter& c = pit_[static_cast<size_t>(counter)];
  uint32_t count = 0;
  switch (c.access) {
    case 0x10:  // low byte only
      count = value;
      break;
    case 0x20:  // high byte only
      count = uint32_t{value} << 8;
      break;
    default:  // low byte, then high byte
      if (!c.high_next) {
        c.low = value;
        c.high_next = true;
        return;
      }
      c.high_next = false;
      count = c.low | (uint32_t{value} << 8);
      break;
  }
  c.reload = count == 0 ? 0x10000 : count;
  if (counter == 0) {
    next_timer_tick_ = Clock() + TimerPeriod();
  } else {
    UpdateSpeaker(true);
  }
}

Ticks Machine::TimerPeriod() const {
  return static_cast<Ticks>(pit_[0].reload) * kSecond / static_cast<Ticks>(kPitClockHz);
}

// IRQ 0 at counter 0's rate while a program has hooked INT 08h (the BIOS's
// own handler only counts ticks that nothing here reads). A tick waits while
// the one before is in service; a host that fell far behind (a real-time
// run that was stopped) skips what it missed rather than storm.
void Machine::DeliverTimerTicks() {
  if (delivering_ || !interrupts_enabled_ || !TimerHooked()) return;
  const ScopedFlag delivering(delivering_, true);
  const Ticks period = TimerPeriod();
  const Ticks now = Clock();
  constexpr int kMostAtOnce = 64;
  for (int i = 0; i < kMostAtOnce && next_timer_tick_ <= now && !irq0_in_service_; ++i) {
    next_timer_tick_ += period;
    ++deliveries_;
    const InServiceUntilEoi in_service(irq0_in_service_);
    CallInterrupt(kTimerVector);
    if (!TimerHooked()) return;
  }
  if (next_timer_tick_ + kMostAtOnce * period <= now) next_timer_tick_ = now + period;
}

// The speaker sounds counter 2's square wave while port 61h opens both its
// gate and its data line; every reload while it sounds begins a new tone.
void Machine::UpdateSpeaker(bool restarted) {
  const bool on = (port_b_ & (kSpeakerGate | kSpeakerData)) == (kSpeakerGate | kSpeakerData);
  const auto hz = on ? static_cast<unsigned>((kPitClockHz + pit_[2].reload / 2) / pit_[2].reload) : 0u;
  if (hz == sound_hz_ && !(restarted && hz != 0)) return;
  const Ticks now = Clock();
  const auto ms = [](Ticks t) { return static_cast<int>((t + kMillisecond / 2) / kMillisecond); };
  if (sound_hz_ != 0) {
    if (beeps_.size() < kSpeakerRecordLimit) beeps_.emplace_back(static_cast<int>(sound_hz_), ms(now - sound_start_));
    if (speaker_record_.size() < kSpeakerRecordLimit)
      speaker_record_.emplace_back(static_cast<int>(sound_hz_), ms(now - sound_start_));
    sound_end_ = now;
  }
  if (hz != 0) {
    if (sound_end_ >= 0 && sound_hz_ == 0 && ms(now - sound_end_) > 0 && speaker_record_.size() < kSpeakerRecordLimit) {
      speaker_record_.emplace_back(0, ms(now - sound_end_));
    }
    sound_start_ = now;
  }
  sound_hz_ = hz;
  if (host_ != nullptr) host_->Speaker(static_cast<int>(hz));
}

// As the run-time does it: counter 2 to mode 3 with the divisor of `hz`,
// then both speaker bits of port 61h set (a tone below 19 Hz cannot be
// counted and is not played).
void Machine::Sound(unsigned hz) {
  if (hz < 19) return;
  const auto divisor = static_cast<uint16_t>(kPitClockHz / hz);
  PortOut(kPitControlPort, static_cast<uint8_t>((2 << kPitCounterShift) | kPitAccessLowHigh | kPitSquareWave));
  PortOut(kPitCounter2Port, static_cast<uint8_t>(divisor));
  PortOut(kPitCounter2Port, static_cast<uint8_t>(divisor >> 8));
  PortOut(kSystemControlPortB, static_cast<uint8_t>(port_b_ | kSpeakerGate | kSpeakerData));
  if (host_ != nullptr) host_->Bell();
}

void Machine::NoSound() {
  PortOut(kSystemControlPortB, static_cast<uint8_t>(port_b_ & ~(kSpeakerGate | kSpeakerData)));
}

// --- Heap ----------------------------------------------------------------------

namespace {

// A heap block, zeroed: calloc leaves memory fresh from the system as it
// came (already zero, its pages untouched until the program writes them),
// where a value-initialised new[] would write every byte.
uint8_t* ZeroedBlock(size_t bytes) {
  auto* block = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

uint8_t* Machine::GetMem(size_t bytes) {
  const size_t units = HeapUnits(bytes);
  if (units > MaxAvail()) RunError(203);  // heap overflow
  uint8_t* block = ZeroedBlock(units == 0 ? 1 : units);
  heap_blocks_[block] = units;
  heap_used_ += units;
  return block;
}

uint8_t* Machine::GetMemWide(size_t bytes, size_t host_bytes) {
  const size_t units = HeapUnits(bytes);
  if (units > MaxAvail()) RunError(203);  // heap overflow
  uint8_t* block = ZeroedBlock(std::max({units, host_bytes, size_t{1}}));
  heap_blocks_[block] = units;
  heap_used_ += units;
  return block;
}

void Machine::FreeMem(uint8_t* block) {
  const auto it = heap_blocks_.find(block);
  if (it == heap_blocks_.end()) return;
  heap_used_ -= it->second;
  heap_blocks_.erase(it);
  std::free(block);
}

size_t Machine::MaxAvail() const { return heap_used_ >= options_.heap_bytes ? 0 : options_.heap_bytes - heap_used_; }

// --- Program end -------------------------------------------------------------------

void Machine::Halt(int code, std::string message) {
  if (sound_hz_ != 0) NoSound();
  // Exit procedures run once, last added first, as the run-time chains them.
  auto procs = std::move(exit_procs_);
  exit_procs_.clear();
  for (auto it = procs.rbegin(); it != procs.rend(); ++it) (*it)();
  throw ProgramExit{code, std::move(message)};
}

void Machine::RunError(int code) {
  const std::string line = "Runtime error " + std::to_string(code);
  run_error_code_ = code;
  ConsoleWriteLn(line);
  Halt(code, line);
}

std::string Machine::ParamStr(int n) const {
  if (n < 1 || n > ParamCount()) return {};
  return options_.arguments[static_cast<size_t>(n - 1)];
}

int RunProgram(Machine& machine, const std::function<void()>& program, std::string* message) {
  try {
    program();
    machine.Halt(0);
  } catch (const ProgramExit& exit) {
    if (message != nullptr) *message = exit.message;
    return exit.code;
  }
}

}  // namespace platform
