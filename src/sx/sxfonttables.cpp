/*
 * Supplies the fixed font data behind name lookups: alternative font names with the face each
 * stands for, East Asian faces with their native family names, and the preferred families of each
 * supported locale. The first two are constant arrays private to this file, reached through
 * functions that return a pointer to the first row and write the row count. The locale lists are
 * built as a new map on each call. Nothing here changes after start-up or looks at the installed
 * fonts, so a listed name says nothing about whether the font is present, and the functions can be
 * called in any order.
 */
#include "sx/sxfonttables.h"

#include <iterator>

namespace SX {
namespace FontTables {

namespace {

// Each row gives a name, then the family, weight, style and stretch it stands for. The numbers are
// plain values, not the packed form of FontFlags: "TimeRoman-BoldItalic" means Times New Roman
// with weight 700, style 2 and stretch 5, which packs to 0x250E (7 in bits 1-7, 5 in bits 8-11, 2
// in bits 12-13). The family need not resemble the name, as "ArialBlack" is filed under Arial with
// weight 900. Names are unique in this table; keep them so, or the answer would depend on the
// direction in which a reader scans it.
const Alias kAliases[] = {
    {"ArialBlack", "Arial", 900, 0, 5},
    {"TimeRoman", "Times New Roman", 400, 0, 5},
    {"TimeRoman-Bold", "Times New Roman", 700, 0, 5},
    {"TimeRoman-Italic", "Times New Roman", 400, 2, 5},
    {"TimeRoman-BoldItalic", "Times New Roman", 700, 2, 5},
    {"MSGothic", "MS Gothic", 400, 0, 5},
    {"MSPGothic", "MS PGothic", 400, 0, 5},
    {"MSUIGothic", "MS UI Gothic", 400, 0, 5},
    {"MSMincho", "MS Mincho", 400, 0, 5},
    {"MSPMincho", "MS PMincho", 400, 0, 5},
};

// A family's faces in consecutive rows; of faces sharing a native name the catalogue keeps the
// last one when the font is missing, so the regular face comes last.
const CjkFont kCjkFonts[] = {
    // PostScript name, native family (legacy code page, one Windows-1252 character per byte),
    // English family, weight, style, stretch, locale
    // 文鼎PL细上海宋Uni
    {u"ShanHeiSun-Uni", u"\u00CE\u00C4\u00B6\u00A6PL\u00CF\u00B8\u00C9\u00CF\u00BA\u00A3\u00CB\u00CEUni", u"AR PL ShanHeiSun Uni", 400, 0, 5, "zh-cn"},
    // 文鼎PL細上海宋Uni
    {u"ShanHeiSun-Uni", u"\u00A4\u00E5\u00B9\u00A9PL\u00B2\u00D3\u00A4W\u00AE\u00FC\u00A7\u00BAUni", u"AR PL ShanHeiSun Uni", 400, 0, 5, "zh-hk"},
    // 文鼎PL中楷Uni
    {u"ZenKai-Uni", u"\u00CE\u00C4\u00B6\u00A6PL\u00D6\u00D0\u00BF\u00ACUni", u"AR PL ZenKai Uni", 400, 0, 5, "zh-cn"},
    // 微软雅黑
    {u"MicrosoftYaHei-Bold", u"\u00CE\u00A2\u00C8\u00ED\u00D1\u00C5\u00BA\u00DA", u"Microsoft YaHei", 700, 0, 5, "zh-cn"},
    {u"MicrosoftYaHeiLight", u"\u00CE\u00A2\u00C8\u00ED\u00D1\u00C5\u00BA\u00DA", u"Microsoft YaHei", 300, 0, 5, "zh-cn"},
    {u"MicrosoftYaHei", u"\u00CE\u00A2\u00C8\u00ED\u00D1\u00C5\u00BA\u00DA", u"Microsoft YaHei", 400, 0, 5, "zh-cn"},
    // 宋体
    {u"SimSun", u"\u00CB\u00CE\u00CC\u00E5", u"SimSun", 400, 0, 5, "zh-cn"},
    // 新宋体
    {u"NSimSun", u"\u00D0\u00C2\u00CB\u00CE\u00CC\u00E5", u"NSimSun", 400, 0, 5, "zh-cn"},
    // 黑体
    {u"SimHei", u"\u00BA\u00DA\u00CC\u00E5", u"SimHei", 400, 0, 5, "zh-cn"},
    // 楷体
    {u"KaiTi", u"\u00BF\u00AC\u00CC\u00E5", u"KaiTi", 400, 0, 5, "zh-cn"},
    // 仿宋
    {u"FangSong", u"\u00B7\u00C2\u00CB\u00CE", u"FangSong", 400, 0, 5, "zh-cn"},
    // 等线
    {u"DengXian-Light", u"\u00B5\u00C8\u00CF\u00DF", u"DengXian", 300, 0, 5, "zh-cn"},
    {u"DengXian-Bold", u"\u00B5\u00C8\u00CF\u00DF", u"DengXian", 700, 0, 5, "zh-cn"},
    {u"DengXian-Regular", u"\u00B5\u00C8\u00CF\u00DF", u"DengXian", 400, 0, 5, "zh-cn"},
    // 隶书
    {u"LiSu", u"\u00C1\u00A5\u00CA\u00E9", u"LiSu", 400, 0, 5, "zh-cn"},
    // 幼圆
    {u"YouYuan", u"\u00D3\u00D7\u00D4\u00B2", u"YouYuan", 400, 0, 5, "zh-cn"},
    // 华文宋体
    {u"STSong", u"\u00BB\u00AA\u00CE\u00C4\u00CB\u00CE\u00CC\u00E5", u"STSong", 400, 0, 5, "zh-cn"},
    // 华文中宋
    {u"STZhongsong", u"\u00BB\u00AA\u00CE\u00C4\u00D6\u00D0\u00CB\u00CE", u"STZhongsong", 400, 0, 5, "zh-cn"},
    // 华文楷体
    {u"STKaiti", u"\u00BB\u00AA\u00CE\u00C4\u00BF\u00AC\u00CC\u00E5", u"STKaiti", 400, 0, 5, "zh-cn"},
    // 华文黑体
    {u"STHeiti", u"\u00BB\u00AA\u00CE\u00C4\u00BA\u00DA\u00CC\u00E5", u"STHeiti", 400, 0, 5, "zh-cn"},
    // 华文细黑
    {u"STXihei", u"\u00BB\u00AA\u00CE\u00C4\u00CF\u00B8\u00BA\u00DA", u"STXihei", 300, 0, 5, "zh-cn"},
    // 华文仿宋
    {u"STFangsong", u"\u00BB\u00AA\u00CE\u00C4\u00B7\u00C2\u00CB\u00CE", u"STFangsong", 400, 0, 5, "zh-cn"},
    // 方正舒体
    {u"FZShuTi", u"\u00B7\u00BD\u00D5\u00FD\u00CA\u00E6\u00CC\u00E5", u"FZShuTi", 400, 0, 5, "zh-cn"},
    // 方正姚体
    {u"FZYTK--GBK1-0", u"\u00B7\u00BD\u00D5\u00FD\u00D2\u00A6\u00CC\u00E5", u"FZYaoTi", 400, 0, 5, "zh-cn"},
    // 一点明体
    {u"I.Ming", u"\u00D2\u00BB\u00B5\u00E3\u00C3\u00F7\u00CC\u00E5", u"I.Ming", 400, 0, 5, "zh-cn"},
    // 思源黑体
    {u"SourceHanSansSC-ExtraLight", u"\u00CB\u00BC\u00D4\u00B4\u00BA\u00DA\u00CC\u00E5", u"Source Han Sans SC", 200, 0, 5, "zh-cn"},
    {u"SourceHanSansSC-Light", u"\u00CB\u00BC\u00D4\u00B4\u00BA\u00DA\u00CC\u00E5", u"Source Han Sans SC", 300, 0, 5, "zh-cn"},
    {u"SourceHanSansSC-Normal", u"\u00CB\u00BC\u00D4\u00B4\u00BA\u00DA\u00CC\u00E5", u"Source Han Sans SC", 400, 0, 5, "zh-cn"},
    {u"SourceHanSansSC-Regular", u"\u00CB\u00BC\u00D4\u00B4\u00BA\u00DA\u00CC\u00E5", u"Source Han Sans SC", 400, 0, 5, "zh-cn"},
    {u"SourceHanSansSC-Medium", u"\u00CB\u00BC\u00D4\u00B4\u00BA\u00DA\u00CC\u00E5", u"Source Han Sans SC", 500, 0, 5, "zh-cn"},
    {u"SourceHanSansSC-Bold", u"\u00CB\u00BC\u00D4\u00B4\u00BA\u00DA\u00CC\u00E5", u"Source Han Sans SC", 700, 0, 5, "zh-cn"},
    {u"SourceHanSansSC-Heavy", u"\u00CB\u00BC\u00D4\u00B4\u00BA\u00DA\u00CC\u00E5", u"Source Han Sans SC", 900, 0, 5, "zh-cn"},
    // 思源宋体
    {u"SourceHanSerifSC-ExtraLight", u"\u00CB\u00BC\u00D4\u00B4\u00CB\u00CE\u00CC\u00E5", u"Source Han Serif SC", 200, 0, 5, "zh-cn"},
    {u"SourceHanSerifSC-Light", u"\u00CB\u00BC\u00D4\u00B4\u00CB\u00CE\u00CC\u00E5", u"Source Han Serif SC", 300, 0, 5, "zh-cn"},
    {u"SourceHanSerifSC-Regular", u"\u00CB\u00BC\u00D4\u00B4\u00CB\u00CE\u00CC\u00E5", u"Source Han Serif SC", 400, 0, 5, "zh-cn"},
    {u"SourceHanSerifSC-Medium", u"\u00CB\u00BC\u00D4\u00B4\u00CB\u00CE\u00CC\u00E5", u"Source Han Serif SC", 500, 0, 5, "zh-cn"},
    {u"SourceHanSerifSC-SemiBold", u"\u00CB\u00BC\u00D4\u00B4\u00CB\u00CE\u00CC\u00E5", u"Source Han Serif SC", 600, 0, 5, "zh-cn"},
    {u"SourceHanSerifSC-Bold", u"\u00CB\u00BC\u00D4\u00B4\u00CB\u00CE\u00CC\u00E5", u"Source Han Serif SC", 700, 0, 5, "zh-cn"},
    {u"SourceHanSerifSC-Heavy", u"\u00CB\u00BC\u00D4\u00B4\u00CB\u00CE\u00CC\u00E5", u"Source Han Serif SC", 900, 0, 5, "zh-cn"},
    // 微軟正黑體
    {u"MicrosoftJhengHeiLight", u"\u00B7L\u00B3n\u00A5\u00BF\u00B6\u00C2\u00C5\u00E9", u"Microsoft JhengHei", 300, 0, 5, "zh-tw"},
    {u"MicrosoftJhengHeiBold", u"\u00B7L\u00B3n\u00A5\u00BF\u00B6\u00C2\u00C5\u00E9", u"Microsoft JhengHei", 700, 0, 5, "zh-tw"},
    {u"MicrosoftJhengHeiRegular", u"\u00B7L\u00B3n\u00A5\u00BF\u00B6\u00C2\u00C5\u00E9", u"Microsoft JhengHei", 400, 0, 5, "zh-tw"},
    // 新細明體
    {u"PMingLiU", u"\u00B7s\u00B2\u00D3\u00A9\u00FA\u00C5\u00E9", u"PMingLiU", 400, 0, 5, "zh-tw"},
    // 細明體
    {u"MingLiU", u"\u00B2\u00D3\u00A9\u00FA\u00C5\u00E9", u"MingLiU", 400, 0, 5, "zh-tw"},
    // 新細明體-ExtB
    {u"PMingLiU-ExtB", u"\u00B7s\u00B2\u00D3\u00A9\u00FA\u00C5\u00E9-ExtB", u"PMingLiU-ExtB", 400, 0, 5, "zh-tw"},
    // 細明體-ExtB
    {u"MingLiU-ExtB", u"\u00B2\u00D3\u00A9\u00FA\u00C5\u00E9-ExtB", u"MingLiU-ExtB", 400, 0, 5, "zh-tw"},
    // 標楷體
    {u"DFKaiShu-SB-Estd-BF", u"\u00BC\u00D0\u00B7\u00A2\u00C5\u00E9", u"DFKai-SB", 400, 0, 5, "zh-tw"},
    // 文鼎PL中楷Uni
    {u"ZenKai-Uni", u"\u00A4\u00E5\u00B9\u00A9PL\u00A4\u00A4\u00B7\u00A2Uni", u"AR PL ZenKai Uni", 400, 0, 5, "zh-tw"},
    // 文鼎PL新明
    {u"UMingTW", u"\u00A4\u00E5\u00B9\u00A9PL\u00B7s\u00A9\u00FA", u"AR PL UMing TW", 400, 0, 5, "zh-tw"},
    // 文鼎PL新中楷
    {u"UKaiTW", u"\u00A4\u00E5\u00B9\u00A9PL\u00B7s\u00A4\u00A4\u00B7\u00A2", u"AR PL UKai TW", 400, 0, 5, "zh-tw"},
    // 一點明體
    {u"I.Ming", u"\u00A4@\u00C2I\u00A9\u00FA\u00C5\u00E9", u"I.Ming", 400, 0, 5, "zh-tw"},
    // 思源黑體
    {u"SourceHanSansTC-ExtraLight", u"\u00AB\u00E4\u00B7\u00BD\u00B6\u00C2\u00C5\u00E9", u"Source Han Sans TC", 200, 0, 5, "zh-tw"},
    {u"SourceHanSansTC-Light", u"\u00AB\u00E4\u00B7\u00BD\u00B6\u00C2\u00C5\u00E9", u"Source Han Sans TC", 300, 0, 5, "zh-tw"},
    {u"SourceHanSansTC-Normal", u"\u00AB\u00E4\u00B7\u00BD\u00B6\u00C2\u00C5\u00E9", u"Source Han Sans TC", 400, 0, 5, "zh-tw"},
    {u"SourceHanSansTC-Regular", u"\u00AB\u00E4\u00B7\u00BD\u00B6\u00C2\u00C5\u00E9", u"Source Han Sans TC", 400, 0, 5, "zh-tw"},
    {u"SourceHanSansTC-Medium", u"\u00AB\u00E4\u00B7\u00BD\u00B6\u00C2\u00C5\u00E9", u"Source Han Sans TC", 500, 0, 5, "zh-tw"},
    {u"SourceHanSansTC-Bold", u"\u00AB\u00E4\u00B7\u00BD\u00B6\u00C2\u00C5\u00E9", u"Source Han Sans TC", 700, 0, 5, "zh-tw"},
    {u"SourceHanSansTC-Heavy", u"\u00AB\u00E4\u00B7\u00BD\u00B6\u00C2\u00C5\u00E9", u"Source Han Sans TC", 900, 0, 5, "zh-tw"},
    // 思源宋體
    {u"SourceHanSerifTC-ExtraLight", u"\u00AB\u00E4\u00B7\u00BD\u00A7\u00BA\u00C5\u00E9", u"Source Han Serif TC", 200, 0, 5, "zh-tw"},
    {u"SourceHanSerifTC-Light", u"\u00AB\u00E4\u00B7\u00BD\u00A7\u00BA\u00C5\u00E9", u"Source Han Serif TC", 300, 0, 5, "zh-tw"},
    {u"SourceHanSerifTC-Regular", u"\u00AB\u00E4\u00B7\u00BD\u00A7\u00BA\u00C5\u00E9", u"Source Han Serif TC", 400, 0, 5, "zh-tw"},
    {u"SourceHanSerifTC-Medium", u"\u00AB\u00E4\u00B7\u00BD\u00A7\u00BA\u00C5\u00E9", u"Source Han Serif TC", 500, 0, 5, "zh-tw"},
    {u"SourceHanSerifTC-SemiBold", u"\u00AB\u00E4\u00B7\u00BD\u00A7\u00BA\u00C5\u00E9", u"Source Han Serif TC", 600, 0, 5, "zh-tw"},
    {u"SourceHanSerifTC-Bold", u"\u00AB\u00E4\u00B7\u00BD\u00A7\u00BA\u00C5\u00E9", u"Source Han Serif TC", 700, 0, 5, "zh-tw"},
    {u"SourceHanSerifTC-Heavy", u"\u00AB\u00E4\u00B7\u00BD\u00A7\u00BA\u00C5\u00E9", u"Source Han Serif TC", 900, 0, 5, "zh-tw"},
    // 微軟正黑體
    {u"MicrosoftJhengHeiRegular", u"\u00B7L\u00B3n\u00A5\u00BF\u00B6\u00C2\u00C5\u00E9", u"Microsoft JhengHei", 400, 0, 5, "zh-hk"},
    // 細明體_HKSCS
    {u"MingLiU_HKSCS", u"\u00B2\u00D3\u00A9\u00FA\u00C5\u00E9_HKSCS", u"MingLiU_HKSCS", 400, 0, 5, "zh-hk"},
    // 細明體_HKSCS-ExtB
    {u"MingLiU_HKSCS-ExtB", u"\u00B2\u00D3\u00A9\u00FA\u00C5\u00E9_HKSCS-ExtB", u"MingLiU_HKSCS-ExtB", 400, 0, 5, "zh-hk"},
    // 思源黑體 香港
    {u"SourceHanSansHC-ExtraLight", u"\u00AB\u00E4\u00B7\u00BD\u00B6\u00C2\u00C5\u00E9 \u00AD\u00BB\u00B4\u00E4", u"Source Han Sans HC", 200, 0, 5, "zh-hk"},
    {u"SourceHanSansHC-Light", u"\u00AB\u00E4\u00B7\u00BD\u00B6\u00C2\u00C5\u00E9 \u00AD\u00BB\u00B4\u00E4", u"Source Han Sans HC", 300, 0, 5, "zh-hk"},
    {u"SourceHanSansHC-Normal", u"\u00AB\u00E4\u00B7\u00BD\u00B6\u00C2\u00C5\u00E9 \u00AD\u00BB\u00B4\u00E4", u"Source Han Sans HC", 400, 0, 5, "zh-hk"},
    {u"SourceHanSansHC-Regular", u"\u00AB\u00E4\u00B7\u00BD\u00B6\u00C2\u00C5\u00E9 \u00AD\u00BB\u00B4\u00E4", u"Source Han Sans HC", 400, 0, 5, "zh-hk"},
    {u"SourceHanSansHC-Medium", u"\u00AB\u00E4\u00B7\u00BD\u00B6\u00C2\u00C5\u00E9 \u00AD\u00BB\u00B4\u00E4", u"Source Han Sans HC", 500, 0, 5, "zh-hk"},
    {u"SourceHanSansHC-Bold", u"\u00AB\u00E4\u00B7\u00BD\u00B6\u00C2\u00C5\u00E9 \u00AD\u00BB\u00B4\u00E4", u"Source Han Sans HC", 700, 0, 5, "zh-hk"},
    {u"SourceHanSansHC-Heavy", u"\u00AB\u00E4\u00B7\u00BD\u00B6\u00C2\u00C5\u00E9 \u00AD\u00BB\u00B4\u00E4", u"Source Han Sans HC", 900, 0, 5, "zh-hk"},
    // ＭＳ ゴシック
    {u"MS-Gothic", u"\u201Al\u201Ar \u0192S\u0192V\u0192b\u0192N", u"MS Gothic", 400, 0, 5, "ja-jp"},
    // ＭＳ Ｐゴシック
    {u"MS-PGothic", u"\u201Al\u201Ar \u201Ao\u0192S\u0192V\u0192b\u0192N", u"MS PGothic", 400, 0, 5, "ja-jp"},
    // ＭＳ 明朝
    {u"MS-Mincho", u"\u201Al\u201Ar \u2013\u00BE\u2019\u00A9", u"MS Mincho", 400, 0, 5, "ja-jp"},
    // ＭＳ Ｐ明朝
    {u"MS-PMincho", u"\u201Al\u201Ar \u201Ao\u2013\u00BE\u2019\u00A9", u"MS PMincho", 400, 0, 5, "ja-jp"},
    // メイリオ
    {u"Meiryo-Bold", u"\u0192?\u0192C\u0192\u0160\u0192I", u"Meiryo", 700, 0, 5, "ja-jp"},
    {u"Meiryo-BoldItalic", u"\u0192?\u0192C\u0192\u0160\u0192I", u"Meiryo", 700, 2, 5, "ja-jp"},
    {u"Meiryo-Italic", u"\u0192?\u0192C\u0192\u0160\u0192I", u"Meiryo", 400, 2, 5, "ja-jp"},
    {u"Meiryo", u"\u0192?\u0192C\u0192\u0160\u0192I", u"Meiryo", 400, 0, 5, "ja-jp"},
    // 游ゴシック
    {u"YuGothic-Light", u"\u0178\u00E0\u0192S\u0192V\u0192b\u0192N", u"Yu Gothic", 300, 0, 5, "ja-jp"},
    {u"YuGothic-Medium", u"\u0178\u00E0\u0192S\u0192V\u0192b\u0192N", u"Yu Gothic", 500, 0, 5, "ja-jp"},
    {u"YuGothic-Bold", u"\u0178\u00E0\u0192S\u0192V\u0192b\u0192N", u"Yu Gothic", 700, 0, 5, "ja-jp"},
    {u"YuGothic-Regular", u"\u0178\u00E0\u0192S\u0192V\u0192b\u0192N", u"Yu Gothic", 400, 0, 5, "ja-jp"},
    // 游明朝
    {u"YuMincho-Light", u"\u0178\u00E0\u2013\u00BE\u2019\u00A9", u"Yu Mincho", 300, 0, 5, "ja-jp"},
    {u"YuMincho-Demibold", u"\u0178\u00E0\u2013\u00BE\u2019\u00A9", u"Yu Mincho", 600, 0, 5, "ja-jp"},
    {u"YuMincho-Regular", u"\u0178\u00E0\u2013\u00BE\u2019\u00A9", u"Yu Mincho", 400, 0, 5, "ja-jp"},
    // BIZ UDゴシック
    {u"BIZ-UDGothic-Bold", u"BIZ UD\u0192S\u0192V\u0192b\u0192N", u"BIZ UDGothic", 700, 0, 5, "ja-jp"},
    {u"BIZ-UDGothic", u"BIZ UD\u0192S\u0192V\u0192b\u0192N", u"BIZ UDGothic", 400, 0, 5, "ja-jp"},
    // BIZ UDPゴシック
    {u"BIZ-UDPGothic-Bold", u"BIZ UDP\u0192S\u0192V\u0192b\u0192N", u"BIZ UDPGothic", 700, 0, 5, "ja-jp"},
    {u"BIZ-UDPGothic", u"BIZ UDP\u0192S\u0192V\u0192b\u0192N", u"BIZ UDPGothic", 400, 0, 5, "ja-jp"},
    // BIZ UD明朝 Medium
    {u"BIZ-UDMincho-Medium", u"BIZ UD\u2013\u00BE\u2019\u00A9 Medium", u"BIZ UDMincho Medium", 500, 0, 5, "ja-jp"},
    // BIZ UDP明朝 Medium
    {u"BIZ-UDPMincho-Medium", u"BIZ UDP\u2013\u00BE\u2019\u00A9 Medium", u"BIZ UDPMincho Medium", 500, 0, 5, "ja-jp"},
    // HG丸ｺﾞｼｯｸM-PRO
    {u"HGMaruGothicMPRO", u"HG\u0160\u00DB\u00BA\u00DE\u00BC\u00AF\u00B8M-PRO", u"HGMaruGothicMPRO", 400, 0, 5, "ja-jp"},
    // HG正楷書体-PRO
    {u"HGSeikaishotaiPRO", u"HG?\u00B3\u017E\u00B2?\u2018\u2018\u00CC-PRO", u"HGSeikaishotaiPRO", 400, 0, 5, "ja-jp"},
    // 一点明朝
    {u"I.Ming", u"\u02C6\u00EA\u201C_\u2013\u00BE\u2019\u00A9", u"I.Ming", 400, 0, 5, "ja-jp"},
    // 小塚ゴシック Pr6N
    {u"KozGoPr6N-ExtraLight", u"?\u00AC\u2019\u00CB\u0192S\u0192V\u0192b\u0192N Pr6N", u"Kozuka Gothic Pr6N", 200, 0, 5, "ja-jp"},
    {u"KozGoPr6N-Light", u"?\u00AC\u2019\u00CB\u0192S\u0192V\u0192b\u0192N Pr6N", u"Kozuka Gothic Pr6N", 300, 0, 5, "ja-jp"},
    {u"KozGoPr6N-Medium", u"?\u00AC\u2019\u00CB\u0192S\u0192V\u0192b\u0192N Pr6N", u"Kozuka Gothic Pr6N", 500, 0, 5, "ja-jp"},
    {u"KozGoPr6N-Bold", u"?\u00AC\u2019\u00CB\u0192S\u0192V\u0192b\u0192N Pr6N", u"Kozuka Gothic Pr6N", 700, 0, 5, "ja-jp"},
    {u"KozGoPr6N-Heavy", u"?\u00AC\u2019\u00CB\u0192S\u0192V\u0192b\u0192N Pr6N", u"Kozuka Gothic Pr6N", 900, 0, 5, "ja-jp"},
    {u"KozGoPr6N-Regular", u"?\u00AC\u2019\u00CB\u0192S\u0192V\u0192b\u0192N Pr6N", u"Kozuka Gothic Pr6N", 400, 0, 5, "ja-jp"},
    // 小塚明朝 Pr6N
    {u"KozMinPr6N-ExtraLight", u"?\u00AC\u2019\u00CB\u2013\u00BE\u2019\u00A9 Pr6N", u"Kozuka Mincho Pr6N", 200, 0, 5, "ja-jp"},
    {u"KozMinPr6N-Light", u"?\u00AC\u2019\u00CB\u2013\u00BE\u2019\u00A9 Pr6N", u"Kozuka Mincho Pr6N", 300, 0, 5, "ja-jp"},
    {u"KozMinPr6N-Medium", u"?\u00AC\u2019\u00CB\u2013\u00BE\u2019\u00A9 Pr6N", u"Kozuka Mincho Pr6N", 500, 0, 5, "ja-jp"},
    {u"KozMinPr6N-Bold", u"?\u00AC\u2019\u00CB\u2013\u00BE\u2019\u00A9 Pr6N", u"Kozuka Mincho Pr6N", 700, 0, 5, "ja-jp"},
    {u"KozMinPr6N-Heavy", u"?\u00AC\u2019\u00CB\u2013\u00BE\u2019\u00A9 Pr6N", u"Kozuka Mincho Pr6N", 900, 0, 5, "ja-jp"},
    {u"KozMinPr6N-Regular", u"?\u00AC\u2019\u00CB\u2013\u00BE\u2019\u00A9 Pr6N", u"Kozuka Mincho Pr6N", 400, 0, 5, "ja-jp"},
    // 源ノ角ゴシック JP
    {u"SourceHanSansJP-ExtraLight", u"\u0152\u00B9\u0192m\u0160p\u0192S\u0192V\u0192b\u0192N JP", u"Source Han Sans JP", 200, 0, 5, "ja-jp"},
    {u"SourceHanSansJP-Light", u"\u0152\u00B9\u0192m\u0160p\u0192S\u0192V\u0192b\u0192N JP", u"Source Han Sans JP", 300, 0, 5, "ja-jp"},
    {u"SourceHanSansJP-Normal", u"\u0152\u00B9\u0192m\u0160p\u0192S\u0192V\u0192b\u0192N JP", u"Source Han Sans JP", 400, 0, 5, "ja-jp"},
    {u"SourceHanSansJP-Regular", u"\u0152\u00B9\u0192m\u0160p\u0192S\u0192V\u0192b\u0192N JP", u"Source Han Sans JP", 400, 0, 5, "ja-jp"},
    {u"SourceHanSansJP-Medium", u"\u0152\u00B9\u0192m\u0160p\u0192S\u0192V\u0192b\u0192N JP", u"Source Han Sans JP", 500, 0, 5, "ja-jp"},
    {u"SourceHanSansJP-Bold", u"\u0152\u00B9\u0192m\u0160p\u0192S\u0192V\u0192b\u0192N JP", u"Source Han Sans JP", 700, 0, 5, "ja-jp"},
    {u"SourceHanSansJP-Heavy", u"\u0152\u00B9\u0192m\u0160p\u0192S\u0192V\u0192b\u0192N JP", u"Source Han Sans JP", 900, 0, 5, "ja-jp"},
    // 源ノ明朝 JP
    {u"SourceHanSerifJP-ExtraLight", u"\u0152\u00B9\u0192m\u2013\u00BE\u2019\u00A9 JP", u"Source Han Serif JP", 200, 0, 5, "ja-jp"},
    {u"SourceHanSerifJP-Light", u"\u0152\u00B9\u0192m\u2013\u00BE\u2019\u00A9 JP", u"Source Han Serif JP", 300, 0, 5, "ja-jp"},
    {u"SourceHanSerifJP-Regular", u"\u0152\u00B9\u0192m\u2013\u00BE\u2019\u00A9 JP", u"Source Han Serif JP", 400, 0, 5, "ja-jp"},
    {u"SourceHanSerifJP-Medium", u"\u0152\u00B9\u0192m\u2013\u00BE\u2019\u00A9 JP", u"Source Han Serif JP", 500, 0, 5, "ja-jp"},
    {u"SourceHanSerifJP-SemiBold", u"\u0152\u00B9\u0192m\u2013\u00BE\u2019\u00A9 JP", u"Source Han Serif JP", 600, 0, 5, "ja-jp"},
    {u"SourceHanSerifJP-Bold", u"\u0152\u00B9\u0192m\u2013\u00BE\u2019\u00A9 JP", u"Source Han Serif JP", 700, 0, 5, "ja-jp"},
    {u"SourceHanSerifJP-Heavy", u"\u0152\u00B9\u0192m\u2013\u00BE\u2019\u00A9 JP", u"Source Han Serif JP", 900, 0, 5, "ja-jp"},
    // 바탕
    {u"Batang", u"\u00B9\u00D9\u00C5\u00C1", u"Batang", 400, 0, 5, "ko-kr"},
    // 바탕체
    {u"BatangChe", u"\u00B9\u00D9\u00C5\u00C1\u00C3\u00BC", u"BatangChe", 400, 0, 5, "ko-kr"},
    // 굴림
    {u"Gulim", u"\u00B1\u00BC\u00B8\u00B2", u"Gulim", 400, 0, 5, "ko-kr"},
    // 굴림체
    {u"GulimChe", u"\u00B1\u00BC\u00B8\u00B2\u00C3\u00BC", u"GulimChe", 400, 0, 5, "ko-kr"},
    // 돋움
    {u"Dotum", u"\u00B5\u00B8\u00BF\u00F2", u"Dotum", 400, 0, 5, "ko-kr"},
    // 돋움체
    {u"DotumChe", u"\u00B5\u00B8\u00BF\u00F2\u00C3\u00BC", u"DotumChe", 400, 0, 5, "ko-kr"},
    // 궁서
    {u"Gungsuh", u"\u00B1\u00C3\u00BC\u00AD", u"Gungsuh", 400, 0, 5, "ko-kr"},
    // 궁서체
    {u"GungsuhChe", u"\u00B1\u00C3\u00BC\u00AD\u00C3\u00BC", u"GungsuhChe", 400, 0, 5, "ko-kr"},
    // 맑은 고딕
    {u"MalgunGothicBold", u"\u00B8\u00BC\u00C0\u00BA \u00B0\u00ED\u00B5\u00F1", u"Malgun Gothic", 700, 0, 5, "ko-kr"},
    {u"MalgunGothicRegular", u"\u00B8\u00BC\u00C0\u00BA \u00B0\u00ED\u00B5\u00F1", u"Malgun Gothic", 400, 0, 5, "ko-kr"},
    // 본고딕
    {u"SourceHanSansKR-ExtraLight", u"\u00BA\u00BB\u00B0\u00ED\u00B5\u00F1", u"Source Han Sans KR", 200, 0, 5, "ko-kr"},
    {u"SourceHanSansKR-Light", u"\u00BA\u00BB\u00B0\u00ED\u00B5\u00F1", u"Source Han Sans KR", 300, 0, 5, "ko-kr"},
    {u"SourceHanSansKR-Normal", u"\u00BA\u00BB\u00B0\u00ED\u00B5\u00F1", u"Source Han Sans KR", 400, 0, 5, "ko-kr"},
    {u"SourceHanSansKR-Regular", u"\u00BA\u00BB\u00B0\u00ED\u00B5\u00F1", u"Source Han Sans KR", 400, 0, 5, "ko-kr"},
    {u"SourceHanSansKR-Medium", u"\u00BA\u00BB\u00B0\u00ED\u00B5\u00F1", u"Source Han Sans KR", 500, 0, 5, "ko-kr"},
    {u"SourceHanSansKR-Bold", u"\u00BA\u00BB\u00B0\u00ED\u00B5\u00F1", u"Source Han Sans KR", 700, 0, 5, "ko-kr"},
    {u"SourceHanSansKR-Heavy", u"\u00BA\u00BB\u00B0\u00ED\u00B5\u00F1", u"Source Han Sans KR", 900, 0, 5, "ko-kr"},
    // 본명조
    {u"SourceHanSerifKR-ExtraLight", u"\u00BA\u00BB\u00B8\u00ED\u00C1\u00B6", u"Source Han Serif KR", 200, 0, 5, "ko-kr"},
    {u"SourceHanSerifKR-Light", u"\u00BA\u00BB\u00B8\u00ED\u00C1\u00B6", u"Source Han Serif KR", 300, 0, 5, "ko-kr"},
    {u"SourceHanSerifKR-Regular", u"\u00BA\u00BB\u00B8\u00ED\u00C1\u00B6", u"Source Han Serif KR", 400, 0, 5, "ko-kr"},
    {u"SourceHanSerifKR-Medium", u"\u00BA\u00BB\u00B8\u00ED\u00C1\u00B6", u"Source Han Serif KR", 500, 0, 5, "ko-kr"},
    {u"SourceHanSerifKR-SemiBold", u"\u00BA\u00BB\u00B8\u00ED\u00C1\u00B6", u"Source Han Serif KR", 600, 0, 5, "ko-kr"},
    {u"SourceHanSerifKR-Bold", u"\u00BA\u00BB\u00B8\u00ED\u00C1\u00B6", u"Source Han Serif KR", 700, 0, 5, "ko-kr"},
    {u"SourceHanSerifKR-Heavy", u"\u00BA\u00BB\u00B8\u00ED\u00C1\u00B6", u"Source Han Serif KR", 900, 0, 5, "ko-kr"},
};

} // namespace

// Hands out the alias table without copying it. The count is written through the pointer with no
// null check, so the caller must pass a valid int. It comes from the array itself, so a row can be
// added or removed without touching this function or a separate constant. The table has no end
// marker, which makes the count the only way for a caller to know where to stop: with the present
// ten rows, the valid indexes are 0 to 9.
const Alias* aliases(int* count)
{
    *count = int(std::size(kAliases));
    // The array turns into a pointer to its first row here and its length is lost, which is why
    // the count has to travel separately. The rows have static storage: the pointer stays valid
    // until the program ends, the caller must not free it, and repeated calls return the same
    // address.
    return kAliases;
}

// Works like aliases(), including the need for a valid count pointer, but the rows need more care
// when they are indexed. A PostScript name can occur more than once: "I.Ming" has rows for zh-cn,
// zh-tw and ja-jp, each with its own native family. Family, weight, style and stretch together are
// not unique either, since the Normal and Regular faces of Source Han Sans SC both have 400, 0 and
// 5. A map that holds one value per key would therefore drop rows, and the order of insertion
// would decide which ones remain.
const CjkFont* cjkFonts(int* count)
{
    *count = int(std::size(kCjkFonts));
    // Rows are exposed in table order, and that order carries meaning for faces that share a
    // native name. The Microsoft YaHei rows run 700, 300, 400: a reader that lets later rows
    // replace earlier ones ends with the regular face, while one that stops at the first match
    // gets the bold one. Sorting the table or scanning it backwards would change such results. The
    // native names hold one character per legacy byte, so a family name in ordinary Unicode has to
    // be brought into the same form before the two can be compared.
    return kCjkFonts;
}

// Maps a locale to family names in order of preference. Keys are lower case with an underscore,
// and QMap compares them exactly: QLocale::name() gives "en_US", which must be lowered to "en_us"
// before it matches. The CJK table writes its locales with a hyphen, as in "zh-cn", so its tags
// cannot be used as keys here without conversion. A locale that is not listed has no entry, and
// value() then yields an empty list, so falling back to another locale is left to the caller. Each
// call builds the map anew; keep the result when several lookups are needed.
QMap<QString, QStringList> defaultFonts()
{
    // The Windows names first; the families Linux systems ship after them, so that both the
    // regular and the bold default are found where the Windows fonts are not installed.
    const QStringList chineseTraditional = {"Microsoft JhengHei", "Microsoft YaHei", "PMingLiU", "ArialUnicodeMS"};
    // The lists hold family names, not PostScript names, and carry no weight, so one list can
    // serve both the regular and the bold default. Taiwan and Hong Kong share their first four
    // names and differ in the last: zh_tw becomes Microsoft JhengHei, Microsoft YaHei, PMingLiU,
    // ArialUnicodeMS, Noto Sans CJK TC, and zh_hk ends in Noto Sans CJK HK instead. The plus
    // operator makes a new list each time, so the shared one stays unchanged for the second use.
    // The order of names within a list matters, but the order of the locales does not, because
    // QMap sorts its keys.
    return {
        {QStringLiteral("en_us"), {"Calibri", "Arial", "Noto Sans", "DejaVu Sans"}},
        {QStringLiteral("zh_cn"), {"Microsoft YaHei", "SimSun", "FangSong", "ArialUnicodeMS", "Noto Sans CJK SC"}},
        {QStringLiteral("zh_tw"), chineseTraditional + QStringList{"Noto Sans CJK TC"}},
        {QStringLiteral("zh_hk"), chineseTraditional + QStringList{"Noto Sans CJK HK"}},
        {QStringLiteral("ja_jp"),
         {"Yu Gothic", "Meiryo", "MS PMincho", "MS PGothic", "ArialUnicodeMS", "Noto Sans CJK JP"}},
        {QStringLiteral("ko_kr"), {"Malgun Gothic", "Batang", "Gulim", "Dotum", "ArialUnicodeMS", "Noto Sans CJK KR"}},
    };
}

} // namespace FontTables
} // namespace SX
