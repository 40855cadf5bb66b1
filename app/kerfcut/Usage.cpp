#include "app/kerfcut/Usage.h"

#include "app/Banner.h"
#include "app/ConsoleOutput.h"

namespace {

// The notice under the banner: one line, within the 80 columns of a
// console, that sends the user to kerfjoin for checking and rebuilding.
const char kNotice[] =
    "本プログラムは無保証です。分割後の確認と復元には kerfjoin を使ってください。\n";

// The usage text after the banner and the notice, printed one after the other.
// None of the texts holds a percent sign, so each is passed as the format itself.
// clang-format off
const char* const kUsageTexts[] = {
    "\n",
    "このプログラムは、指定されたファイルを指定されたサイズで分割するためのコマンドです。 分割元及び、分割先のファイルサイズには2GB以上のファイルでも指定できます。 また、分割する際に分割元ファイルと、分割先ファイルに関するMD5を計算して出力します。\n\n分割されたファイルを結合するには、このコマンドで作成された復元用のバッチファイルを使用してください。 その、バッチファイルに分割元ファイルのMD5がコメントとして記録されています。\n",
    "\n",
    "\n",
    "◆使用方法について\n",
    "\n",
    "kerfcut 分割サイズ(MByte) 分割元ファイル名 [出力先ディレクトリー]\n",
    "\n",
    "例: kerfcut 500 E:\\A.BKF         : A.BKFを500MBのファイルに分割します。\n",
    "例: kerfcut 500 E:\\A.BKF H:\\TMP  : A.BKFを500MBのファイルに分割し、\n                                       H:\\TMPに格納します。\n",
    "\n",
    "\n",
    "◆出力されるファイル名について\n",
    "\n",
    "出力されれるファイル名は、分割元ファイル名を元に下記の形式で作成されます。 出力先に同名のファイルが既に存在する場合は、上書きされます。\n",
    "\n",
    "１、分割先ファイル名            = 分割元ファイル名 + . + 連番 + .div\n",
    "２、分割先ファイルMD5ファイル名 = 分割先ファイル名 + .md5\n",
    "３、復元用バッチファイル名      = 分割元ファイル名 + .salvage.bat\n",
    "\n",
    "例： kerfcut 500 E:\\A.BKF というコマンドを実行した場合、下記のファイルが出力されます。\n",
    "\n",
    "E:\\A.BKF.001.div\n",
    "E:\\A.BKF.001.div.md5\n",
    "E:\\A.BKF.002.div\n",
    "E:\\A.BKF.002.div.md5\n",
    "E:\\A.BKF.salvage.bat\n",
    "\n",
    "\n",
    "◆コマンドの終了コードについて\n",
    "\n",
    "分割が正常に終了した場合は 0、異常終了した場合は 1 を返します。\n",
    "\n",
    "\n",
};
// clang-format on

}  // namespace

void PrintBanner() {
    PrintConsoleText("%s\n", kBanner);
    PrintConsoleText(kNotice);
}

void PrintUsage() {
    PrintBanner();
    for (const char* text : kUsageTexts) PrintConsoleText(text);
}
