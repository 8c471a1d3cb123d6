// The emulated PC's core: what the program relies on from the ports, the
// BIOS, the clock, the heap and the program's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace platform {
namespace {

TEST(Machine, StartsAsAPcLeavesDos) {
  Machine m;
  EXPECT_EQ(m.VideoMode(), 0x03);
  EXPECT_EQ(m.TextRows(), 25);
  EXPECT_EQ(m.CharHeight(), 16);
  EXPECT_EQ(m.ReadCharAttr(), 0x0720);
  EXPECT_EQ(m.CursorPosition(), std::make_pair(uint8_t{0}, uint8_t{0}));
  EXPECT_TRUE(m.BdaByte(bda::kKeyboardFlags) & kNumLockFlag);
  EXPECT_EQ(m.BdaWord(bda::kCrtcPort), kCrtcIndexPort);
  EXPECT_EQ(m.HandlerName(m.GetIntVec(kKeyboardVector)), "bios");
  EXPECT_NE(m.GetIntVec(kMouseVector), FarPtr{});
}

TEST(Machine, CrtcTakesIndexAndValueInOneWordWrite) {
  Machine m;
  m.PortOutW(kCrtcIndexPort, 0x500D);  // start address low = 50h
  m.PortOutW(kCrtcIndexPort, 0x0308);  // preset row scan = 3
  EXPECT_EQ(m.CrtcStartAddress(), 0x0050);
  EXPECT_EQ(m.Crtc(CrtcRegister::PresetRowScan), 3);
  m.PortOut(kCrtcIndexPort, static_cast<uint8_t>(CrtcRegister::Offset));
  EXPECT_EQ(m.PortIn(kCrtcDataPort), 40) << "Offset reads 40 in 80-column text";
}

TEST(Machine, FontLoadsRecalculateRowsAndKeepTextMemory) {
  Machine m;
  m.TextMemory()[0] = 'X';
  m.LoadRomFont8x8();
  EXPECT_EQ(m.TextRows(), 50);
  EXPECT_EQ(m.CharHeight(), 8);
  EXPECT_EQ(m.Crtc(CrtcRegister::MaximumScanLine) & 0x1F, 7);
  EXPECT_EQ(m.TextMemory()[0], 'X');
  m.LoadRomFont8x16();
  EXPECT_EQ(m.TextRows(), 25);
  EXPECT_EQ(m.CharHeight(), 16);
  EXPECT_EQ(m.TextMemory()[0], 'X');
  m.SetVideoMode(0x03);
  EXPECT_EQ(m.TextMemory()[0], ' ') << "a mode set clears video memory";
}

TEST(Machine, ModeTwelveClearsTextAndPixels) {
  Machine m;
  m.TextMemory()[0] = 'X';
  m.SetVideoMode(0x12);
  EXPECT_FALSE(m.TextMode());
  EXPECT_EQ(m.TextMemory()[0], 0);
  m.WritePixel(639, 479, 14);
  EXPECT_EQ(m.Pixels()[479 * 640 + 639], 14);
  m.WritePixel(640, 0, 14);  // off screen: ignored
  m.SetVideoMode(0x12);
  EXPECT_EQ(m.Pixels()[479 * 640 + 639], 0);
}

TEST(Machine, CursorShapesAreScaledToTheCellAndBitFiveHidesIt) {
  struct Case {
    uint8_t ch, cl, start, end;
  };
  const Case cases[] = {
      {6, 7, 13, 14},      // underline
      {4, 7, 8, 15},       // half block
      {0x20, 0, 0x20, 0},  // hidden
  };
  Machine m;
  for (const Case& c : cases) {
    m.SetCursorShape(c.ch, c.cl);
    EXPECT_EQ(m.Crtc(CrtcRegister::CursorStart), c.start) << int{c.ch};
    EXPECT_EQ(m.Crtc(CrtcRegister::CursorEnd), c.end) << int{c.ch};
  }
}

TEST(Machine, InputStatusShowsBlankingEveryLineAndRetraceEveryFrame) {
  Machine m;
  int blank = 0, active = 0, retrace = 0;
  for (Ticks t = 0; t < 20 * kMillisecond; t += 200) {
    const uint8_t s = m.InputStatus1At(t);
    (s & kStatusDisplayDisabled) ? ++blank : ++active;
    if (s & kStatusVerticalRetrace) ++retrace;
  }
  EXPECT_GT(active, blank);
  EXPECT_GT(blank, 0);
  EXPECT_GT(retrace, 0);
  // Within one line of the visible area the bit rises once, at the end.
  const Ticks line = kSecond * 900 / 28'322'000;
  EXPECT_EQ(m.InputStatus1At(line / 2) & kStatusDisplayDisabled, 0);
  EXPECT_NE(m.InputStatus1At(line - 100) & kStatusDisplayDisabled, 0);
}

TEST(Machine, KeyboardInterruptWaitsForEndOfInterrupt) {
  Machine m;
  std::vector<uint8_t> seen;
  bool acknowledge = false;
  const FarPtr handler = m.RegisterHandler("program", [&] {
    seen.push_back(m.PortIn(kKeyboardDataPort));
    if (acknowledge) m.PortOut(kPicCommandPort, kPicEndOfInterrupt);
  });
  EXPECT_NE(m.HandlerName(handler), "bios");
  m.SetIntVec(kKeyboardVector, handler);
  m.QueueInput({0, InputEvent::Kind::ScanCode, 0x48, 0});
  m.QueueInput({0, InputEvent::Kind::ScanCode, 0xC8, 0});
  m.Idle();
  m.Idle();
  ASSERT_EQ(seen.size(), 1u) << "no EOI, no second interrupt";
  EXPECT_TRUE(m.Irq1InService());
  acknowledge = true;
  m.PortOut(kPicCommandPort, kPicEndOfInterrupt);
  m.Idle();
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x48, 0xC8}));
  EXPECT_FALSE(m.Irq1InService());
}

// A run that ends inside the keyboard handler (a Halt there, before any EOI)
// leaves the machine as an IRET would: interrupts on, IRQ 1 out of service,
// and the next run gets its keys.
TEST(Machine, ARunThatEndsInsideTheKeyboardHandlerLeavesInterruptsWorking) {
  Machine m;
  const FarPtr bios = m.GetIntVec(kKeyboardVector);
  const FarPtr halting = m.RegisterHandler("program", [&] {
    m.PortIn(kKeyboardDataPort);
    m.Halt(3, "halted in the handler");
  });
  const int code = RunProgram(m, [&] {
    m.SetIntVec(kKeyboardVector, halting);
    m.QueueInput({m.Now(), InputEvent::Kind::ScanCode, 0x1E, 0});
    for (int i = 0; i < 100; ++i) m.Idle();
  });
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(m.InterruptsEnabled());
  EXPECT_FALSE(m.Irq1InService());

  m.SetIntVec(kKeyboardVector, bios);
  m.QueueInput({m.Now(), InputEvent::Kind::ScanCode, 0x1E, 0});  // 'a' for the BIOS
  EXPECT_EQ(RunProgram(m, [&] { m.Idle(); }), 0);
  uint16_t key = 0;
  EXPECT_TRUE(m.BiosKeyAvailable(&key));
  EXPECT_EQ(key, 0x1E61);
}

TEST(Machine, InterruptsWaitWhileDisabled) {
  Machine m;
  m.DisableInterrupts();
  m.QueueInput({0, InputEvent::Kind::ScanCode, 0x1E, 0});  // 'a'
  m.Idle();
  EXPECT_FALSE(m.BiosKeyAvailable());
  m.EnableInterrupts();
  uint16_t key = 0;
  EXPECT_TRUE(m.BiosKeyAvailable(&key));
  EXPECT_EQ(key, 0x1E61);
}

TEST(Machine, VirtualDelayIsExactAndDeliversEventsOnTheWay) {
  Machine m;
  m.QueueInput({3 * kMillisecond, InputEvent::Kind::ScanCode, 0x1E, 0});
  const Ticks start = m.Now();
  m.Delay(5);
  EXPECT_EQ(m.Now() - start, 5 * kMillisecond);
  EXPECT_EQ(m.BiosReadKey(), 0x1E61);
}

TEST(Machine, SpeakerRecordsToneAndLength) {
  Machine m;
  m.Sound(800);
  m.Delay(200);
  m.NoSound();
  ASSERT_EQ(m.Beeps().size(), 1u);
  EXPECT_EQ(m.Beeps()[0], std::make_pair(800, 200));
}

// A tone as a program makes it: counter 2 in mode 3, then port 61h opening
// the gate and the data line; either bit alone keeps the speaker silent.
TEST(Machine, SpeakerSoundsCounter2WhilePort61hLetsItThrough) {
  Machine m;
  m.PortOut(kPitControlPort, 0xB6);
  m.PortOut(kPitCounter2Port, 2712 & 0xFF);  // 1193182 / 2712: 440 Hz
  m.PortOut(kPitCounter2Port, 2712 >> 8);
  m.PortOut(kSystemControlPortB, kSpeakerGate | kSpeakerData);
  EXPECT_EQ(m.SpeakerHz(), 440);
  m.Delay(100);
  m.PortOut(kSystemControlPortB, kSpeakerGate);
  m.Delay(50);
  m.PortOut(kSystemControlPortB, kSpeakerData);
  m.Delay(50);
  EXPECT_EQ(m.SpeakerHz(), 0);
  m.PortOut(kSystemControlPortB, kSpeakerGate | kSpeakerData);
  m.Delay(20);
  m.PortOut(kPitCounter2Port, 4554 & 0xFF);  // a new count begins a new tone: 262 Hz
  m.PortOut(kPitCounter2Port, 4554 >> 8);
  m.Delay(30);
  m.NoSound();
  EXPECT_EQ(m.PortIn(kSystemControlPortB) & (kSpeakerGate | kSpeakerData), 0);
  EXPECT_EQ(m.Beeps(), (std::vector<std::pair<int, int>>{{440, 100}, {440, 20}, {262, 30}}));
  EXPECT_EQ(m.SpeakerRecord(), (std::vector<std::pair<int, int>>{{440, 100}, {0, 100}, {440, 20}, {262, 30}}));
}

// IRQ 0 comes at counter 0's rate while a program's handler holds INT 08h,
// and waits while the tick before it has not been ended (EOI).
TEST(Machine, TimerInterruptFollowsCounter0AndWaitsForTheEndOfTheLast) {
  Machine m;
  int ticks = 0;
  bool end_interrupt = true;
  const FarPtr bios = m.GetIntVec(kTimerVector);
  m.SetIntVec(kTimerVector, m.RegisterHandler("count", [&] {
    ++ticks;
    if (end_interrupt) m.PortOut(kPicCommandPort, kPicEndOfInterrupt);
  }));
  m.PortOut(kPitControlPort, 0x36);           // counter 0, low then high byte, mode 3
  m.PortOut(kPitCounter0Port, 11932 & 0xFF);  // 100 Hz
  m.PortOut(kPitCounter0Port, 11932 >> 8);
  m.Delay(1001);
  EXPECT_EQ(ticks, 100);
  for (int i = 0; i < 1000; ++i) m.Idle();  // 10 ms of a busy loop
  EXPECT_EQ(ticks, 101);
  end_interrupt = false;
  m.Delay(100);
  EXPECT_EQ(ticks, 102);
  m.PortOut(kPicCommandPort, kPicEndOfInterrupt);
  m.Delay(100);
  EXPECT_GE(ticks, 103);
  m.SetIntVec(kTimerVector, bios);
  const int before = ticks;
  m.Delay(100);
  EXPECT_EQ(ticks, before) << "the BIOS's own handler is not called";
}

TEST(Machine, HeapHonoursItsLimitAndRunError203EndsTheProgram) {
  MachineOptions options;
  options.heap_bytes = 100000;
  Machine m(options);
  uint8_t* a = m.GetMem(64000);
  EXPECT_EQ(m.MaxAvail(), 100000u - 64000u);
  std::string message;
  const int code = RunProgram(
      m, [&] { m.GetMem(64000); }, &message);
  EXPECT_EQ(code, 203);
  EXPECT_EQ(message, "Runtime error 203");
  m.FreeMem(a);
  EXPECT_EQ(m.MaxAvail(), 100000u);
}

TEST(Machine, HaltRunsExitProceduresLastFirstAndOnce) {
  Machine m;
  std::vector<int> order;
  const int code = RunProgram(m, [&] {
    m.AddExitProc([&] { order.push_back(1); });
    m.AddExitProc([&] { order.push_back(2); });
    m.Halt(7, "bye");
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_EQ(RunProgram(m, [] {}), 0);
  EXPECT_EQ(order.size(), 2u);
}

TEST(Machine, ConsoleActsOnlyOnBelBsCrLf) {
  Machine m;
  m.ConsoleInit();
  EXPECT_EQ(m.NormalAttr, 0x07);
  m.CurrentAttr = 0x1E;
  m.ConsoleWrite(
      std::string("A\x1b"
                  "B\bC\r\nD",
                  8));
  const uint8_t* t = m.TextMemory();
  EXPECT_EQ(t[0], 'A');
  EXPECT_EQ(t[1], 0x1E);
  EXPECT_EQ(t[2], 0x1B) << "ESC is written as its glyph";
  EXPECT_EQ(t[4], 'C') << "BS stepped back over B";
  EXPECT_EQ(t[160], 'D');
  EXPECT_EQ(m.WhereX(), 2);
  EXPECT_EQ(m.WhereY(), 2);
  m.TextModeSet(m.StartupTextMode);
  EXPECT_EQ(m.CurrentAttr, m.NormalAttr);
}

TEST(Machine, ConsoleScrollsAtTheBottom) {
  Machine m;
  m.GotoXY(1, 25);
  m.ConsoleWriteLn("last");
  EXPECT_EQ(m.TextMemory()[24 * 160 - 160], 'l') << "the line moved up one row";
  EXPECT_EQ(m.WhereY(), 25);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(Machine, ATypedCharacterFromTheHostsLayoutReplacesTheUsGuess) {
  Machine m;
  // The key left of Enter on a German keyboard (US ';') typed as o-umlaut.
  m.QueueInput({0, InputEvent::Kind::ScanCode, 0x27, InputEvent::kTypedCharacter | 0x94});
  m.QueueInput({0, InputEvent::Kind::ScanCode, 0xA7, 0});
  m.QueueInput({0, InputEvent::Kind::ScanCode, 0x27, 0});
  EXPECT_EQ(m.BiosReadKey(), 0x2794);
  EXPECT_EQ(m.BiosReadKey(), 0x273B) << "without a typed character the US table answers";
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Everything of a machine that a program or a host can see, as text, so
// that two machines compare in one assertion and a difference names itself.
std::string Observed(Machine& m) {
  std::string out;
  auto put = [&out](const char* what, long value) { out += std::string(what) + "=" + std::to_string(value) + "\n"; };
  // The memory and the planes as sums of each 4 KiB: a difference names its page.
  const uint8_t* memory = static_cast<const Machine&>(m).LinearPtr(0);
  for (size_t page = 0; page < kMemorySize; page += 4096) {
    long sum = 0;
    for (size_t i = page; i < page + 4096; ++i) sum += memory[i] * static_cast<long>(i % 251 + 1);
    if (sum != 0) put(("memory page " + std::to_string(page / 4096)).c_str(), sum);
  }
  for (size_t i = 0; i < kFontPlaneSize; ++i) {
    if (m.FontPlane()[i] != 0) put(("plane 2 byte " + std::to_string(i)).c_str(), m.FontPlane()[i]);
  }
  for (size_t i = 0; i < static_cast<size_t>(kGraphicsWidth) * kGraphicsHeight; ++i) {
    if (m.Pixels()[i] != 0) put(("pixel " + std::to_string(i)).c_str(), m.Pixels()[i]);
  }
  for (int i = 0; i < 256; ++i) {
    const DacColour c = m.GetDacRegister(static_cast<uint8_t>(i));
    put(("dac " + std::to_string(i)).c_str(), c.r << 12 | c.g << 6 | c.b);
  }
  put("pel mask", m.Dac().PelMask());
  for (int i = 0; i < kAttributeRegisterCount; ++i) put("attribute", m.Attribute().Registers()[static_cast<size_t>(i)]);
  for (int i = 0; i < kSequencerRegisterCount; ++i) put("sequencer", m.Sequencer(static_cast<SequencerRegister>(i)));
  for (int i = 0; i < kCrtcRegisterCount; ++i) put("crtc", m.Crtc(static_cast<CrtcRegister>(i)));
  for (int v = 0; v < 256; ++v) {
    const FarPtr p = m.GetIntVec(static_cast<uint8_t>(v));
    out += "vector " + std::to_string(v) + " " + m.HandlerName(p) + "\n";
  }
  put("now", static_cast<long>(m.Now()));
  put("interrupts", m.InterruptsEnabled());
  put("input", m.InputPending());
  put("key", m.BiosKeyAvailable());
  put("heap", static_cast<long>(m.MaxAvail()));
  put("xms", static_cast<long>(m.XmsFreeBytes()));
  put("beeps", static_cast<long>(m.Beeps().size() + m.SpeakerRecord().size()));
  put("speaker", m.SpeakerHz());
  put("run error", m.RunErrorCode());
  put("attr", m.CurrentAttr << 8 | m.NormalAttr);
  put("params", m.ParamCount());
  out += "param 1 " + m.ParamStr(1) + "\n";
  out += "stderr " + m.StandardErrorText() + "\ntitle " + m.WindowTitle() + "\n";
  int x = 0, y = 0, buttons = 0;
  m.MouseGetState(x, y, buttons);
  put("mouse", x << 16 | y << 4 | buttons);
  put("presses", m.MousePressCount(0));
  put("port 61h", m.PortIn(kSystemControlPortB));
  const auto h = m.XmsAllocate(300 * 1024);
  put("first xms handle", h);
  std::vector<uint8_t> block(300 * 1024, 0xEE);
  m.XmsMoveToConventional(h, 0, block.data(), 300 * 1024);
  put("xms block bytes set", std::count_if(block.begin(), block.end(), [](uint8_t b) { return b != 0; }));
  return out;
}

// A reset machine is a new machine in all but its host memory: a run that
// programmed every part of it (modes, fonts, palette, memory, extended
// memory, the heap, vectors, the timer, the speaker, input) leaves nothing.
TEST(Machine, AResetMachineIsANewOne) {
  MachineOptions options;
  options.arguments = {"SECOND.ANS"};
  Machine fresh(options);
  const std::string expected = Observed(fresh);

  MachineOptions first;
  first.arguments = {"FIRST.ANS", "/X"};
  Machine m(first);
  const uint64_t id = m.Id();
  m.SetVideoMode(0x12);
  for (int i = 0; i < 640; ++i) m.WritePixel(i, i % 480, 0x0C);
  m.SetVideoMode(0x03);
  std::vector<uint8_t> glyphs(256 * 14, 0xA5);
  m.LoadUserFont(glyphs.data(), 256, 0, 0, 14, true);
  m.LoadUserFont(glyphs.data(), 256, 0, 5, 14, false);
  m.SetCharacterMapSelect(0x3F);
  m.SetDacRegister(3, {1, 2, 3});
  m.SetPaletteRegister(4, 0x3F);
  m.SetBlinkIntensity(0);
  m.SetCursorPosition(20, 70);
  m.ConsoleWrite("left over");
  m.CurrentAttr = 0x4E;
  m.Poke(0x9000, 0x1234, 0x77);
  m.Poke(0xFFFF, 0x0100, 0x66);  // the HMA
  m.PortOutW(kCrtcIndexPort, 0x500D);
  const auto xms = m.XmsAllocate(300 * 1024);
  std::vector<uint8_t> row(160, 0x99);
  m.XmsMoveFromConventional(xms, 100 * 160, row.data(), 160);
  m.GetMem(4000);
  m.SetIntVec(0x60, m.RegisterHandler("left over handler", [] {}));
  m.SetIntVec(kTimerVector, m.RegisterHandler("program timer", [] {}));
  m.PortOut(kPitControlPort, 0x36);
  m.PortOut(kPitCounter0Port, 0x00);
  m.PortOut(kPitCounter0Port, 0x10);
  m.Sound(440);
  m.Delay(20);
  m.QueueInput({m.Now() + kSecond, InputEvent::Kind::ScanCode, 0x1E, 0});
  m.BiosStuffKey(0x1E61);
  m.QueueInput({0, InputEvent::Kind::MouseButton, 0, 1});
  m.Idle();
  m.WriteStandardError("a note\n");
  m.SetWindowTitle("FIRST");
  m.AddExitProc([] {});
  m.DisableInterrupts();
  ASSERT_NE(Observed(m), expected);

  m.Reset(options);
  EXPECT_NE(m.Id(), id);
  EXPECT_EQ(&Machine::Current(), &m);
  EXPECT_EQ(Observed(m), expected);
  // And once more, over a reset machine, with memory written through a pointer.
  m.SetVideoMode(0x12);
  m.WritePixel(1, 1, 9);
  m.LinearPtr(0x70000)[5] = 0x55;
  m.Reset(options);
  EXPECT_EQ(Observed(m), expected);
}

}  // namespace
}  // namespace platform
