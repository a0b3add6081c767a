#pragma once

// The compiler's numbered catalogue of user-facing messages. Every text is a
// format string with positional placeholders ("%1%" ... "%4%"); the rest of the
// system refers to a message by its id. The catalogue is built while the
// program loads and is read-only afterwards, so any thread may use it.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>

namespace tarvek {

// The id of a catalogue message: 0 to 258, without 47 and 53.
enum class ErrorMessageT : std::int32_t {
    MSG_0 = 0,
    MSG_1 = 1,
    MSG_2 = 2,
    MSG_3 = 3,
    MSG_4 = 4,
    MSG_5 = 5,
    MSG_6 = 6,
    MSG_7 = 7,
    MSG_8 = 8,
    MSG_9 = 9,
    MSG_10 = 10,
    MSG_11 = 11,
    MSG_12 = 12,
    MSG_13 = 13,
    MSG_14 = 14,
    MSG_15 = 15,
    MSG_16 = 16,
    MSG_17 = 17,
    MSG_18 = 18,
    MSG_19 = 19,
    MSG_20 = 20,
    MSG_21 = 21,
    MSG_22 = 22,
    MSG_23 = 23,
    MSG_24 = 24,
    MSG_25 = 25,
    MSG_26 = 26,
    MSG_27 = 27,
    MSG_28 = 28,
    MSG_29 = 29,
    MSG_30 = 30,
    MSG_31 = 31,
    MSG_32 = 32,
    MSG_33 = 33,
    MSG_34 = 34,
    MSG_35 = 35,
    MSG_36 = 36,
    MSG_37 = 37,
    MSG_38 = 38,
    MSG_39 = 39,
    MSG_40 = 40,
    MSG_41 = 41,
    MSG_42 = 42,
    MSG_43 = 43,
    MSG_44 = 44,
    MSG_45 = 45,
    MSG_46 = 46,
    MSG_48 = 48,
    MSG_49 = 49,
    MSG_50 = 50,
    MSG_51 = 51,
    MSG_52 = 52,
    MSG_54 = 54,
    MSG_55 = 55,
    MSG_56 = 56,
    MSG_57 = 57,
    MSG_58 = 58,
    MSG_59 = 59,
    MSG_60 = 60,
    MSG_61 = 61,
    MSG_62 = 62,
    MSG_63 = 63,
    MSG_64 = 64,
    MSG_65 = 65,
    MSG_66 = 66,
    MSG_67 = 67,
    MSG_68 = 68,
    MSG_69 = 69,
    MSG_70 = 70,
    MSG_71 = 71,
    MSG_72 = 72,
    MSG_73 = 73,
    MSG_74 = 74,
    MSG_75 = 75,
    MSG_76 = 76,
    MSG_77 = 77,
    MSG_78 = 78,
    MSG_79 = 79,
    MSG_80 = 80,
    MSG_81 = 81,
    MSG_82 = 82,
    MSG_83 = 83,
    MSG_84 = 84,
    MSG_85 = 85,
    MSG_86 = 86,
    MSG_87 = 87,
    MSG_88 = 88,
    MSG_89 = 89,
    MSG_90 = 90,
    MSG_91 = 91,
    MSG_92 = 92,
    MSG_93 = 93,
    MSG_94 = 94,
    MSG_95 = 95,
    MSG_96 = 96,
    MSG_97 = 97,
    MSG_98 = 98,
    MSG_99 = 99,
    MSG_100 = 100,
    MSG_101 = 101,
    MSG_102 = 102,
    MSG_103 = 103,
    MSG_104 = 104,
    MSG_105 = 105,
    MSG_106 = 106,
    MSG_107 = 107,
    MSG_108 = 108,
    MSG_109 = 109,
    MSG_110 = 110,
    MSG_111 = 111,
    MSG_112 = 112,
    MSG_113 = 113,
    MSG_114 = 114,
    MSG_115 = 115,
    MSG_116 = 116,
    MSG_117 = 117,
    MSG_118 = 118,
    MSG_119 = 119,
    MSG_120 = 120,
    MSG_121 = 121,
    MSG_122 = 122,
    MSG_123 = 123,
    MSG_124 = 124,
    MSG_125 = 125,
    MSG_126 = 126,
    MSG_127 = 127,
    MSG_128 = 128,
    MSG_129 = 129,
    MSG_130 = 130,
    MSG_131 = 131,
    MSG_132 = 132,
    MSG_133 = 133,
    MSG_134 = 134,
    MSG_135 = 135,
    MSG_136 = 136,
    MSG_137 = 137,
    MSG_138 = 138,
    MSG_139 = 139,
    MSG_140 = 140,
    MSG_141 = 141,
    MSG_142 = 142,
    MSG_143 = 143,
    MSG_144 = 144,
    MSG_145 = 145,
    MSG_146 = 146,
    MSG_147 = 147,
    MSG_148 = 148,
    MSG_149 = 149,
    MSG_150 = 150,
    MSG_151 = 151,
    MSG_152 = 152,
    MSG_153 = 153,
    MSG_154 = 154,
    MSG_155 = 155,
    MSG_156 = 156,
    MSG_157 = 157,
    MSG_158 = 158,
    MSG_159 = 159,
    MSG_160 = 160,
    MSG_161 = 161,
    MSG_162 = 162,
    MSG_163 = 163,
    MSG_164 = 164,
    MSG_165 = 165,
    MSG_166 = 166,
    MSG_167 = 167,
    MSG_168 = 168,
    MSG_169 = 169,
    MSG_170 = 170,
    MSG_171 = 171,
    MSG_172 = 172,
    MSG_173 = 173,
    MSG_174 = 174,
    MSG_175 = 175,
    MSG_176 = 176,
    MSG_177 = 177,
    MSG_178 = 178,
    MSG_179 = 179,
    MSG_180 = 180,
    MSG_181 = 181,
    MSG_182 = 182,
    MSG_183 = 183,
    MSG_184 = 184,
    MSG_185 = 185,
    MSG_186 = 186,
    MSG_187 = 187,
    MSG_188 = 188,
    MSG_189 = 189,
    MSG_190 = 190,
    MSG_191 = 191,
    MSG_192 = 192,
    MSG_193 = 193,
    MSG_194 = 194,
    MSG_195 = 195,
    MSG_196 = 196,
    MSG_197 = 197,
    MSG_198 = 198,
    MSG_199 = 199,
    MSG_200 = 200,
    MSG_201 = 201,
    MSG_202 = 202,
    MSG_203 = 203,
    MSG_204 = 204,
    MSG_205 = 205,
    MSG_206 = 206,
    MSG_207 = 207,
    MSG_208 = 208,
    MSG_209 = 209,
    MSG_210 = 210,
    MSG_211 = 211,
    MSG_212 = 212,
    MSG_213 = 213,
    MSG_214 = 214,
    MSG_215 = 215,
    MSG_216 = 216,
    MSG_217 = 217,
    MSG_218 = 218,
    MSG_219 = 219,
    MSG_220 = 220,
    MSG_221 = 221,
    MSG_222 = 222,
    MSG_223 = 223,
    MSG_224 = 224,
    MSG_225 = 225,
    MSG_226 = 226,
    MSG_227 = 227,
    MSG_228 = 228,
    MSG_229 = 229,
    MSG_230 = 230,
    MSG_231 = 231,
    MSG_232 = 232,
    MSG_233 = 233,
    MSG_234 = 234,
    MSG_235 = 235,
    MSG_236 = 236,
    MSG_237 = 237,
    MSG_238 = 238,
    MSG_239 = 239,
    MSG_240 = 240,
    MSG_241 = 241,
    MSG_242 = 242,
    MSG_243 = 243,
    MSG_244 = 244,
    MSG_245 = 245,
    MSG_246 = 246,
    MSG_247 = 247,
    MSG_248 = 248,
    MSG_249 = 249,
    MSG_250 = 250,
    MSG_251 = 251,
    MSG_252 = 252,
    MSG_253 = 253,
    MSG_254 = 254,
    MSG_255 = 255,
    MSG_256 = 256,
    MSG_257 = 257,
    MSG_258 = 258,
};

class ErrorMessages {
  public:
    // Every text by id, filled while the program loads. Code that may run
    // during the static initialisation of another translation unit uses
    // operator[] or format, which never see the table half-built.
    static const std::map<ErrorMessageT, std::string>& messages;

    // The stored text, placeholders left as they stand. An unknown id throws
    // std::out_of_range "map::at:  key not found".
    const std::string& operator[](ErrorMessageT id) const { return text(id); }

    // One argument of format, kept by reference with its own type: the
    // formatter writes it with the type's operator<<, so a directive such as
    // "%|1$.1f|" applies to a number as written.
    class Arg {
      public:
        template <typename T>
        Arg(const T& value)  // NOLINT(google-explicit-constructor): built from a parameter pack
            : value_(&value), write_(&writeValue<T>) {}

        friend std::ostream& operator<<(std::ostream& os, const Arg& arg) {
            arg.write_(os, arg.value_);
            return os;
        }

      private:
        template <typename T>
        static void writeValue(std::ostream& os, const void* value) {
            os << *static_cast<const T*>(value);
        }

        const void* value_;
        void (*write_)(std::ostream&, const void*);
    };

    // The text of `id` with its placeholders filled by `args` in order. Every
    // error bit of the formatter is set: an unknown id throws
    // std::out_of_range, too many arguments boost::io::too_many_args, too few
    // boost::io::too_few_args.
    template <typename... Args>
    static std::string format(ErrorMessageT id, const Args&... args) {
        return formatArgs(id, {Arg(args)...});
    }

  private:
    static const std::string& text(ErrorMessageT id);
    // Formats out of line, so that the formatter's header stays out of every
    // unit that reports an error.
    static std::string formatArgs(ErrorMessageT id, std::initializer_list<Arg> args);
};

// The object through which code writes errMsg[id].
inline const ErrorMessages errMsg{};

}  // namespace tarvek
