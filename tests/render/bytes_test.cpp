#include "render/bytes.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "dumps_text.h"
#include "render/mechanism_params.h"
#include "support/capture.h"
#include "support/hex.h"
#include "support/log_text.h"

namespace {

struct DumpCase {
  const char *what;
  const char *maxdatasize;
  const char *format;  // null: OMBRELFORMAT unset
  const char *title;
  std::string data;
  bool null_buffer;
  CK_ULONG len;  // ~0UL: the data's length
  const char *expected;
};

const CK_ULONG kAll = ~0UL;

const DumpCase kDumpCases[] = {
    {"20 bytes, cut at 8", "8", nullptr, "*pData = ", counting(20), false, kAll,
     "*pData = 00 01 02 03 04 05 06 07 ...\n"},
    {"blank after the last byte", "8", nullptr, "*pData = ", bytes({0xDE, 0xAD, 0x01}), false, kAll,
     "*pData = de ad 01 \n"},
    {"exactly maxdatasize", "8", nullptr, "*pData = ", counting(8), false, kAll,
     "*pData = 00 01 02 03 04 05 06 07 \n"},
    {"one above maxdatasize", "8", nullptr, "*pData = ", counting(9), false, kAll,
     "*pData = 00 01 02 03 04 05 06 07 ...\n"},
    {"length 0", "8", nullptr, "*pData = ", "", false, kAll, "*pData = \n"},
    {"null buffer", "8", nullptr, "*pData = ", "", true, 5, ""},
    {"null buffer, length 0", "8", nullptr, "*pData = ", "", true, 0, ""},
    {"maxdatasize 0", "0", nullptr, "*pData = ", counting(3), false, kAll, "*pData = ...\n"},
    {"maxdatasize 0, length 0", "0", nullptr, "*pData = ", "", false, kAll, "*pData = \n"},
    {"no bound", "-1", nullptr, "*pData = ", counting(12), false, kAll,
     "*pData = 00 01 02 03 04 05 06 07 08 09 0a 0b \n"},
    {"the format decides what stands between bytes", "8", "%3d", "*pData = ", bytes({1, 255}),
     false, kAll, "*pData =   1255\n"},
    {"no title", "8", nullptr, nullptr, bytes({0xAB}), false, kAll, "ab \n"},
    {"title is not a format", "8", nullptr, "%s%n = ", bytes({1}), false, kAll, "%s%n = 01 \n"},
    {"a refused format falls back to the default", "8", "%s", "*pData = ", bytes({0x0F}), false,
     kAll, "*pData = 0f \n"},
    {"empty format", "8", "", "*pData = ", counting(9), false, kAll, "*pData = ...\n"},
};

TEST(LogBytes, Lines) {
  for (const DumpCase &c : kDumpCases) {
    SCOPED_TRACE(c.what);
    const std::string out = capture_log(
        [&] {
          const CK_ULONG len = c.len == kAll ? c.data.size() : c.len;
          LOG_BYTES(c.title, c.null_buffer ? nullptr : c.data.data(), len);
        },
        c.maxdatasize, c.format);
    EXPECT_TEXT(out, c.expected);
  }
}

// Dumps larger than one room of the record buffer, in every copy width the table uses,
// against the C library's own text of each byte.
TEST(LogBytes, LongDumpsMatchPrintf) {
  const char *const formats[] = {"%02x ", "%.2x ", "%3d", "%c", "<%#o>", "%-17d", "%02X%%|"};
  std::string data;
  for (size_t i = 0; i < 70000; ++i) data += static_cast<char>((i * 7919) >> 3);
  for (const char *format : formats) {
    SCOPED_TRACE(format);
    ASSERT_TRUE(byte_format_usable(format));
    std::string expected = "*pData = ";
    for (unsigned char b : data) expected += printf_byte(format, b);
    expected += "\n";
    const std::string out =
        capture_log([&] { LOG_BYTES("*pData = ", data.data(), data.size()); }, "-1", format);
    EXPECT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);  // the whole text, without printing 1 MB on failure
    const std::string cut =
        capture_log([&] { LOG_BYTES("*pData = ", data.data(), data.size()); }, "20000", format);
    std::string expected_cut = "*pData = ";
    for (size_t i = 0; i < 20000; ++i)
      expected_cut += printf_byte(format, static_cast<unsigned char>(data[i]));
    EXPECT_TRUE(cut == expected_cut + "...\n");
  }
}

TEST(LogBytes, NothingWithoutALog) {
  log_unload();
  const std::string data = counting(4);
  LOG_BYTES("*pData = ", data.data(), data.size());  // must not touch a closed log
  LOG_MECHANISM(nullptr);
}

TEST(ByteFormat, HostileFormatsNeverReachPrintf) {
  struct {
    const char *format;
    bool usable;
  } const cases[] = {
      {"%02x ", true},
      {"%3d", true},
      {"", true},
      {"-", true},
      {"%%", true},
      {"%c", true},
      {"%-5c", true},
      {"%+d", true},
      {"% i", true},
      {"%#o", true},
      {"%#x", true},
      {"%-#08X", true},
      {"%.3u", true},
      {"%x%%", true},
      {"%017d", true},
      {"%.17d", true},
      {"abcdefghijklmnop%c", true},  // 16 + 1 characters
      {nullptr, false},
      {"%s", false},
      {"%n", false},
      {"%hhn", false},
      {"%p", false},
      {"%f", false},
      {"%e", false},
      {"%a", false},
      {"%*d", false},
      {"%.*d", false},
      {"%1$d", false},
      {"%ld", false},
      {"%lld", false},
      {"%hd", false},
      {"%hhd", false},
      {"%zd", false},
      {"%jd", false},
      {"%Ld", false},
      {"%qd", false},
      {"%lc", false},
      {"%C", false},
      {"%S", false},
      {"%m", false},
      {"%'d", false},
      {"%Id", false},
      {"%d%d", false},
      {"%c%x", false},
      {"%", false},
      {"ab%", false},
      {"%5", false},
      {"%-", false},
      {"%5%", false},
      {"%#d", false},  // undefined in C
      {"%#u", false},
      {"%#c", false},
      {"%05c", false},
      {"%.2c", false},
      {"%018d", false},  // 18 characters
      {"%.18d", false},
      {"%99999999999999999999d", false},
      {"%.99999999999999999999d", false},
      {"%2147483648d", false},
      {"abcdefghijklmnopq%c", false},  // 17 + 1
      {"abcdefghijklmnopqr", false},
      {"%-17d ", false},
      {"%#17o", true},
      {"0x%#x", true},  // 2 + 4
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format != nullptr ? c.format : "(null)");
    EXPECT_EQ(byte_format_usable(c.format), c.usable);
  }
  EXPECT_TRUE(byte_format_usable(std::string(2 * 17, '%').c_str()));  // 17 per byte
  EXPECT_FALSE(byte_format_usable(std::string(2 * 18, '%').c_str()));
  // A very long value is refused without being scanned to its end by printf.
  const std::string huge(1 << 20, 'a');
  EXPECT_FALSE(byte_format_usable(huge.c_str()));
}

struct MechanismCase {
  const char *what;
  CK_MECHANISM_TYPE type;
  bool with_parameter;  // a parameter of 16 bytes 01.. at a real address
  CK_ULONG len;
  const char *name;
  const char *shown;  // between the parentheses
  const char *len_text;
};

const MechanismCase kMechanismCases[] = {
    {"DES-CBC with an IV", 0x122, true, 8, "CKM_DES_CBC", "01 02 03 04 05 06 07 08 ", "8"},
    {"no parameter", 0x1, false, 0, "CKM_RSA_PKCS", "", "0"},
    {"vendor mechanism", 0x80000000, false, 0, "CKM_VENDOR_DEFINED (0x80000000)", "", "0"},
    {"9 parameter bytes", 0x122, true, 9, "CKM_DES_CBC", "01 02 03 04 05 06 07 08 ...", "9"},
    {"all-ones length", 0x122, true, 0xFFFFFFFF, "CKM_DES_CBC", "01 02 03 04 05 06 07 08 ...",
     "-1"},
    {"1 parameter byte", 0x122, true, 1, "CKM_DES_CBC", "01 ", "1"},
    {"null parameter with a length", 0x122, false, 4, "CKM_DES_CBC", "", "4"},
    {"null parameter with a long length", 0x122, false, 9, "CKM_DES_CBC", "...", "9"},
};

TEST(LogMechanism, Lines) {
  unsigned char parameter[16];
  for (int i = 0; i < 16; ++i) parameter[i] = static_cast<unsigned char>(i + 1);
  for (const MechanismCase &c : kMechanismCases) {
    SCOPED_TRACE(c.what);
    const CK_MECHANISM m = {c.type, c.with_parameter ? parameter : nullptr, c.len};
    // The settings of the byte dumps change nothing here.
    const std::string out = capture_log([&] { LOG_MECHANISM(&m); }, "0", "%3d");
    const std::string expected = std::string("mechanism=") + c.name +
                                 ", pParameter=" + ptr(m.pParameter) +
                                 ", ulParameterLen=" + c.len_text + "  (" + c.shown + ")\n";
    EXPECT_TEXT(out, expected);
  }
  EXPECT_TEXT(capture_log([] { LOG_MECHANISM(nullptr); }), "NULL\n");
}

}  // namespace
