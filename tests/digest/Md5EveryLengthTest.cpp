/*
 * Checks the MD5 code against digests made by an independent tool, for each message length from 0
 * to 300 bytes. All messages are prefixes of one test message, so a length is also the index of
 * its expected digest. The first test feeds a single context, in one call and then in two; the
 * second feeds two contexts together through the paired update, in two calls. Each context goes
 * through MD5Init, its updates and then Finish, and the resulting text is compared with the table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digest/Md5.h"
#include "digest/Md5Pair.h"
#include "tests/digest/TestMessage.h"

namespace {

// md5sum of the first n bytes of TestMessage() for every n from 0 to 300,
// taken with
//   for n in $(seq 0 300); do head -c $n message.bin | md5sum; done
// over the 300 bytes of TestMessage(300) written to message.bin. The lengths
// cover every padding case (55, 56, 63 and 64 modulo 64 among them) and up to
// four whole blocks.
const char* const kDigestOfLength[301] = {
    "d41d8cd98f00b204e9800998ecf8427e", "524a50782178998021a88b8cd4c8dcd8",
    "8322718fd524986dd44cc7469c4c8016", "cf62dc02c5cc07ec5f92f1368e718619",
    "70b9a4179859480a40c16a5d986b64f1", "1a6845929934dc3953be75fcb146c23b",
    "fa702a1b45a0a8ae78ad33ead11bf32d", "8141d132001bb7b6a7167a823e51efac",
    "878558c78a61b792d20d5319b02f1abe", "683fadea46c49849d6829e767d0dda9d",
    "f7b59d645d3179a18d60f7b93cb722af", "f5d66f8cf9c0693ce47f35d82f19bdd3",
    "3bda15f45ea4036c0997121af540b05a", "755b934c477c012351d641eb63cc4fee",
    "2709860add8f84382bdba4de8de8b9b7", "7c3ba2b3650312a2ebf54d2ab4dc8f1f",
    "c7382bf14c67e3d8a11e1f82c19aa1c0", "59b0a0b7c802d60e0603ddad93d366b9",
    "df49a10cbc9f6b575cb1b370f5b6d4d7", "ab4e87a5718fa00fd24597fd35a62872",
    "bfeed606bd3e11baa4633ebf69aa381e", "b2a6862538427a010bb2afe03c871aa9",
    "cc3ef63f520d3318aa942e00502a3adb", "87abada06e431efe557d6d72b0824c11",
    "5b5b8f31ac54c0706e9862f52f16c44c", "6f0802011b13dc862cb6913eff68667a",
    "4efc0d057c4f134b0b8e80f5ad75be85", "7680f002abb44302074f4a33456583f2",
    "12e900db4baa0ba87fcb085873e03fca", "6d0de9cb701d2a237b2f3512a7fe3229",
    "0254693fce712ad5eb406a1d6a683b14", "fe68598e06c2b855bce0203a8df6dddf",
    "224587cbcb104b4ca7bb80da0cfdbf5c", "9964c245899cc03fc6c2c6a76d6ce90e",
    "3533934df15eb32f1c95ff5a61510734", "edda252ee8195209b3f30872db8747d9",
    "76b21e5011a7fbaeae3e7366c3f0074b", "885dd380ce714c0fee135e54c20e3c18",
    "73c6445632b77962ebfb0cfdb9fcfa51", "9a081d8eee8101bafe6538a87c88ef13",
    "bad236e67a6cb5383ae20475280dc214", "108da863e305a7f6aa81d4912c86469a",
    "0430efb570f995f7c244aacfb65e5063", "ad764931ec85b25ee0c856345a112dc7",
    "a0c57912773fb4e166a779be69bb8ec3", "3ee919781daa98a4ef103e2cb7d82993",
    "06298a91a405e1652f638d6ec6b7424c", "026f1ca9327de634a10a31eef3bfec39",
    "c29ed8531115127e1cc4990c2c1fa290", "226963a4fc1dbfc61f3e5e513b8d6f25",
    "6fd2b627db7d7a6eb2f8ae5bba977d53", "6e3ee3c280043b1955a2432f9bbf28bf",
    "dffce0494a26715046ba913b5c627c11", "34fd297f7a9d9d6469707e66e725043a",
    "c92c96bede1c58fc06f571455ecc9d63", "94598d497904dc933415ff44798a10f0",
    "7406cec6332f802256a39b55cdca4f9d", "756d8a1e75175604f4b57a54ae9ff1d0",
    "0d849ebfba926510b947448207057600", "8fa36a40ebf20aa7135afb34e1a17b16",
    "5540a72df55eb9eb32bb3ad297d359d2", "242f20d33486c68b02d453c37011c5ea",
    "e04642cc4dccc46e46789827f3e76066", "e06e14bdee7ec4999971180f1358dc95",
    "c53d240872cf3cb26ce753c80fb6caa2", "e7a4ff1325105238dee4ab53a4db82f9",
    "28cc82962607726bbbad1691c6298263", "f4bd529d0fd384d0b46f7044984d1dd6",
    "64c729f73369f7a96568a91d86e51957", "71cca884738183f6940e212f1114b236",
    "98be9bbb975829214102ed16d18194bf", "c88902281f3910a9e2651980ef689d51",
    "087b510300906df854d55eacd3768599", "17cb3da65863191be59346e2e80e86ff",
    "bcec023f67a28af9f7d2c225ab6736bb", "c79037f1d98db089a328772c7f910c95",
    "0058a71ffd48c09a24d6e44249bc63fb", "bfcf2c084ced97168e17273ad79ff2b1",
    "1c01a410b3c9814da330a22c8fb86b4c", "ab66c7022afe70b08baf6e9622525455",
    "8c7317dfdb1a3ebf5c6e838617d02a5d", "3a2e4186cf3ff4d0449a7c91600ec3b9",
    "8c9c9e64cd6af7cba810ba2e982f0c88", "1fd039420ab784c3ce25f335402b4b5b",
    "32c1765d33a366da37a197f332506a55", "820542a385b11d405d59f6fe39e013a1",
    "e5152de35559b0fcd5b1481a1079fa9e", "ad18aa401dddf9a452d5182004c920eb",
    "14ec537e96a9e324ba011b214ea66271", "502bf9a597ae2e76f2a312737bd7c34f",
    "da3eda71818be09851d2800c802ab09c", "a8677f99d2357402fdb8344a3f773f9c",
    "6979bee5aceb799674a709d80ab4ea33", "d170afd78c864a1affcece389508cc3b",
    "fd0b633f5b5dc0c4bc57b106aef31fc1", "6e00d0219dd952ac3dbaeb1e92ed4d3a",
    "09e316b9202675ab95f0f60c57df211c", "000048dd8206b8b2439ce89cd98478ea",
    "0ab4991596cd4d761cd61fe18cf8ce03", "74b008339fe381c994bba0396f1b6d90",
    "533101bb140ef01732a98149e6e1d217", "a6971a77168b5877a137d697ae59c26d",
    "f14936448eb9809d6c9c5c5bec80bbbb", "93c20dabc9a821eb2018607905c09b55",
    "767b5c27a6520a82d057ae45129495c1", "df7802ea64430c9a15381cbb66b6555c",
    "f153eee4d348f55bfb2e640e35b55059", "51cc58d00412de5f184db98c442e68b0",
    "50044aa01527d0f0722dd370d013dd61", "0e49d0dea8e93e6b4761f722f278e485",
    "9fe27357771ef52ccc41770eef63cc45", "a2557723355bf767b1fd789ac32edbf4",
    "03607e76452bc0961222582f2a0ac983", "b6ac6ce2745809dd48f87047dabd1b15",
    "299f8867dd1e4409a3d0fdf8f50ba623", "de94556dfb65f2f9444bf2cb28bfeb0b",
    "9f992f1af802f21e84f976c69af79523", "7ff20407f6e6e2e8ba1d5b7fab99b92b",
    "f3a9a7a5df4ed4b7316b9f83c56bb9ef", "1df1aa3e1757c9a44df79f1465ece7be",
    "62ba18ce8f0bda74d5b2959be2b832da", "d11bc3ea985c0b11b553e9782b88d830",
    "67e59b94d445bc219c4a7c39f0bea076", "3fd18872ca0db68a63d94d43b9e88d0f",
    "cb6e01e16a7e9564ef82560b799e383e", "338f91b4d668893b3d4355a1f1f0de3c",
    "9ed87f5092e710c3113ba48af6615148", "fc378d2a6205d55178017687b97c54ee",
    "462d3e9b14a24137895647dda6665a1b", "99d33cd222a48b6f88c15386b49d3c14",
    "2718f52a899b4053719a601bbab84fcd", "7ee09721a1e6a25cf07e37e7aaf3872f",
    "ccd068ff0960706c02e82c35b78fb9e6", "af4037352d119786b5a7fd93ae3b0cd1",
    "0a66d802f55bbee7713153fb270854c8", "2d70b9fbedc40bfc3ddb81803f0b77b1",
    "cb5cb3f666019edbca6fd1b7a2158100", "f7373716e0a09d47a720ec9db7fde11f",
    "65d53cb923932b3d85f15f2924996b2c", "793297f9392f448c8ce0f92d61c671a0",
    "83b170ff54c288a41edad3be4d8d86ab", "467e3688ca847e335ffb5be322ade389",
    "3b49696179743e9bb694de98e11bbee3", "215131032b16058a3093d846fe7d96b3",
    "b2961acbe39d1c3b01f6bd23fb7eca1b", "2fecb9458883ccb61157666c2117b982",
    "0855de3ef9ee8ebc7d818345e425838f", "b70ac908129945278e0dcd37626ecf96",
    "49f4da55a19264162ec16ed9c5147f30", "6bbe506fdfdb6969a8611b0cb99d5a58",
    "85275b430f987f04b8492f52d9c7b166", "d951eeddd4b078d0bb64e9d0190f285e",
    "6f20cfb4fbb5304778773036fa6de416", "c6a00f9154d69b98230e788901f6853f",
    "7c0653973895bc0544d7f833758ad097", "3153b780444fd38bcdcba5cf73b17cfc",
    "0b1c62779b5d85364e9f9f5c930f6a28", "ba41a6b34f4e4e01ef6b1bdd60e3269e",
    "586813ee7e4142812447567082f16fac", "f3a6657f37316c638eca2c655143d8e4",
    "d0f9e3d5bef7a15cfb05f9bf82417bc1", "1abf3339f8a7b680f450415bfb5289de",
    "351bd10e9414bad242e6f7c3a52ab712", "8afff82a7e018f5afe4a61be442f1e3e",
    "2b26e507df697a4c9196ce4b44d0a056", "45f6ab6c5097d5e6fe59ad6e8fb1aba8",
    "9e38aeeebae9bb04b23e7ee755b39290", "0af24626ecdb438dd929344e237b51e4",
    "dce6c08ee8a38fb8dc4eff9b29d11456", "37700658349243db15aa793d4ab71693",
    "56cff8bac608ba0014ada3525b4dd3bc", "4d5533ba73387f232b98fcbb6d4bbc5d",
    "1064f43b79c1079f8e7818522587555c", "1c5d22e1eebb60b5e6bcb5b0b23bebc9",
    "f8ec59ec052c48f091403e636fed3db1", "e0674e4cd11eff74593d8dc057790496",
    "11465ec83f35e4c3967be17d4d541311", "5eb2ccbb1e76990f2921286fec0b7346",
    "99a6f771118127fb39be4e102d804fa7", "4443484e8f2e911c0f5915ef8de641a2",
    "476fa2a9d738a154cdd9b0ddce629e37", "ebf342a37a583d48633fb89e5d8c09f0",
    "c58957b93b319d032247d6e9138ebd03", "75205f9d6193a857e9eac2b0692d17e8",
    "e477c9be68f799c34d76b328f8214242", "f29ec902be8a77f3888df701300cbb79",
    "680ca586ecd69273bcbf79ad52bbec06", "94ab3bf37e03fdd56682d44927205f14",
    "d9c1af5d79140797e82d13969a5df4ca", "065c7d1a85ef04c9098b1ea126f2d437",
    "9e42a15485897e1740929ea1a19fb4b2", "32199799a4c7794cf29b18a6409b070f",
    "3ad5aa370bf77ff2ac2bea0d7e535733", "23eed102a68274b8b5ef4b4de2d6aac9",
    "72aa36e35dc03619c4e5eca6de2ef959", "86ac6479a88cc17507e9e4472ebd40c1",
    "a1b3a28716a24c9df16bc44a45aa5204", "83068430beeaeb84c4ddc2ae47922540",
    "f91c0e0ab3e4d73d06ed380e4560498a", "53b707453ef6d4fb6be75c6222408e16",
    "570e4fca574b259b28fc45020d05ef41", "da838dff3c52654acf7329f114678fe7",
    "eaa68cdaf1bedd4e7c780a348f5ee4e3", "d626732d9574d8641ceb8fab6e5c120f",
    "837d821482352e18205683c47660d9c7", "622e5fc0b4920e4dd786f01102a494f5",
    "5e33b56a562eec28a6c7f13e567648ce", "1e6ab380bef9f574f91ea97f23874d06",
    "21751fe87f4d340353520ea53ce7c1ea", "b32b017ba35234217eac3e1560783310",
    "680356c29c56c881d33489b3bd2738b2", "d5671443e38e3590321388ebb464d7d8",
    "cd6f90c9f3693abf03bae0324dd14b15", "04a428f6a48ea4a4973f9f7ab8c5cfbf",
    "ee5ed1fe7dbe5b5970ba56c59cc545bc", "366ef513044547a1c859fb72e149e3b3",
    "e3caf3dcf4ecd18c7eb48f403de49b7c", "abdc142a5e0a9f82dc561abd34684fb6",
    "ca686b982cf2eda3f90a9e27d2bf84f8", "3ce59d3e0b6a524d398479e78e806176",
    "a0b6384eff1b0141f0f120ffdbd4eb39", "293fd85e3ec6be89dd649ad771491a69",
    "6320911aa89adf6f0d0e6fdd743a7f71", "552dd74e717628d1e80a5219ba8401cf",
    "f06befc417254c89b45bba0b38f7acfb", "2e2ba53a2692b1c9ae2e6fe545865350",
    "d6160af316a31500e1b2213a471bd056", "362d749bab6b1b6098a4824d63b435af",
    "2bd2e6da89389f3ce9b0e8be76cdffb0", "412ba1a747d5f402951ba8fe5eb115ff",
    "542c2059a9d2eb99197f4d102a60b247", "b492e144e79ad696f8a683ef4800aafd",
    "5bcc0fbef2447d15170468eb562412f8", "7fd2cc1fdd54cc2df0d9dff0ab1da745",
    "31d47a25231d8c6e282abce0518d55bc", "4c5250202d8824581e88f2b4d0271378",
    "53e5ecbf80715510a4bb41da2668828e", "791ed144d7eb26ed6d2ac8fbb095505e",
    "c0fa2dc811340c628bf7fb497323ebde", "214d217b5a4c9f343f782e4b26c4ebf7",
    "ab123a0050eb1cd017cc9e2b0998e111", "5e911a13dbb05a1c067fd000eb39c458",
    "e56a2c4ef65d3589b52178a3c2832d6e", "067c25c776c3debf325ee366cb017c3e",
    "6acc9b31c47ea30f54fac57edb91a516", "1c878fe6e30a6b04ada61f59715f3bc4",
    "10085b1aecf1ed8ee2ef24b76403d0bb", "e7a95ab044e64552c303c373ed2ffe09",
    "b719698f7b9b643160c208145f4a933f", "9eef59ef26cf02546299eee0eae28dc9",
    "a189c6c794d268cf2ba96afece4bbb59", "8d74d44b82feb8ceab702e937c00fcd7",
    "3c7d6cbc22e8f8a75af25f03f36f1d73", "c2cd4c1455157083819012aba25e2bee",
    "2dd4eb023ddf7a02f80e659dad36e36b", "86ac1d6dbd31ae86f4a5aa97472f8e27",
    "2b243ba27423cba2dff14e72f026da05", "a400ce8976ec905bc3da6fe9055d4809",
    "97f0a701005bc7c84dfd9b6d8884aee9", "73e194b0813b6433fe53f933fca316ed",
    "0257f8e2c4aa4abd6d405aaa4bcba9f8", "0e81f089f2953151705ba3ae93a88f19",
    "9bc1d9ce21699e3e3566129c1d5e00d6", "c3737036f0b988bbbcd86b8cbcf66822",
    "598f230941085028b0f4f0adb7a10d91", "bf408f41e4d6fe5a0b64217a24c00a57",
    "143469c891217bd4f30687aae92c6dce", "361ea661d721eb8743c13435700d313a",
    "842f24196482a29c973910c6b615e753", "99305866f9a8a3abbf5f977ff99ac127",
    "442ccf1c19e5f8c279af6a173369f396", "e0b36ea0acd360a674843346bec1f414",
    "9ee02176fca30c042a70dc52264050f0", "edecd829b36626a307f5dfe2dfc32df9",
    "2903f8f04f277d414477ab0ce6fda2a9", "cf5fb61785a62bc150aac4cbfece6040",
    "2d9f4351ebdc9fd859b7604a24f0c178", "2242d92ac2aae794ad6056ae1f4dcedc",
    "235e93bf0fd6947c4983655ae49533d0", "de86979d37735e4e99a8d408e386bbfd",
    "5eb753121d6e5f88e3183665aba36bf8", "90a23c597d35747a00095dadc6c62ea0",
    "af6fb87e3b38a06bf296041ed107b571", "6d05d78504dd157642769c6fd890d0a3",
    "8a1b903b2028479153281c921f06c64b", "8e41e24e1f87b496974f40443d437d18",
    "9580c871d832ce0d25003d24f746d8dd", "679541b1f074411b393287ff283173bd",
    "b79d910f38a046b9faaf61dfdfd77fa7", "b93f73c3b83b2cb8e3241530d7f061cd",
    "3e9c7a55e7b70a7b4456a4f240250839", "cc8482f58957d0a89dd2c8e02010db5b",
    "292e309b76cccc7bb114e59a3cfb2aa5", "c2177ebc0c65c6e92171eb3db7a30b8a",
    "44ec08e1b68abb2a7a9b7223f7e28124", "8701344940c7e8d2b4726c8a9fb49cbc",
    "7a42a50bfa3547eb6edf8c8faa93f6e0", "8748352f6f8a247c6b4b18766c1f462c",
    "a7ed5883bf2801175ac3e2c431fe8825", "b6871a5e84fe448a076f0505c05d56d8",
    "f21aa82f066ef714afb171021dd1edc6",
};

// Both the length of the message and the last index of kDigestOfLength, which has 301 entries
// because length 0 has one too. The loops below run up to and including this value, so raising it
// without adding digests to the table would read past the array's end.
const unsigned kLongest = 300;

// Ends the context's message and returns its digest as text: 16 bytes become the 32 hex digits
// that a table entry holds. MD5Final adds the padding and so uses the context up; it must go
// through MD5Init before it takes another message. The result is a std::string, so comparing it
// with a table entry compares the characters and not two pointers.
std::string Finish(MD5_CTX* context) {
    unsigned char digest[16];
    MD5Final(digest, context);
    return HexOf(digest);
}

// Every length in one call, and in two calls cut at every point: the cut
// falls before, on and after each block border and inside the padding.
TEST(Md5EveryLength, MatchesMd5sumInOneCallAndCutAnywhere) {
    // Made once and never changed. Each round reads only its first bytes, just as the table's
    // digests were taken over the first n bytes of the same 300.
    const std::vector<unsigned char> message = TestMessage(kLongest);
    // MD5 pads a message with one marker byte, zeros and an 8-byte length up to a multiple of 64.
    // Length 55 just fits one block, 55 + 1 + 8 = 64, while 56 comes to 65 and takes two. The same
    // step returns at 119, which fills two blocks, and 120, which needs three. The longest, 300,
    // comes to 309 and is padded to 320, five blocks.
    for (unsigned length = 0; length <= kLongest; length++) {
        MD5_CTX context;
        MD5Init(&context);
        MD5Update(&context, message.data(), length);
        // The uncut message is checked first, so a failure here points at the hashing or the
        // padding and not at bytes carried between calls. ASSERT_EQ ends the test at the first
        // mismatch; otherwise one mistake could be reported for thousands of cuts. It evaluates
        // its arguments once, which matters because Finish changes the context.
        ASSERT_EQ(kDigestOfLength[length], Finish(&context)) << "length " << length;
        // Both ends are included: cut 0 makes the first call empty and cut == length the second,
        // and an empty update must change nothing. A length has length + 1 cuts, so the whole loop
        // tries 1 + 2 + ... + 301 = 45451 splits.
        for (unsigned cut = 0; cut <= length; cut++) {
            // The same context is used again after Finish, so it has to be started afresh for each
            // cut.
            MD5Init(&context);
            MD5Update(&context, message.data(), cut);
            // The context must carry an unfinished block from one call to the next. With length
            // 130 cut at 60, the first call leaves 60 bytes waiting. The second brings 70: 4
            // complete the first block, 64 make the next one, and 2 remain for MD5Final to pad.
            // Cut at 64, nothing waits and the second call begins on a block border. The
            // subtraction cannot wrap, as cut never exceeds length.
            MD5Update(&context, message.data() + cut, length - cut);
            ASSERT_EQ(kDigestOfLength[length], Finish(&context))
                << "length " << length << " cut at " << cut;
        }
    }
}

// The paired update gives both chains md5sum's digest for every length, over
// the paired path (both contexts fresh) and cut anywhere into two calls.
TEST(Md5EveryLength, PairedUpdateMatchesMd5sumCutAnywhere) {
    // The same bytes as in the test above, so the same table serves for the paired update.
    const std::vector<unsigned char> message = TestMessage(kLongest);
    for (unsigned length = 0; length <= kLongest; length++) {
        // There is no separate uncut call here: cut 0 passes the whole message in the second call
        // while both contexts are still fresh, and cut == length passes it all in the first.
        for (unsigned cut = 0; cut <= length; cut++) {
            // Declared inside the loop, so each split starts with two new contexts and nothing is
            // left over from the round before.
            MD5_CTX first, second;
            MD5Init(&first);
            MD5Init(&second);
            // Both contexts take the same bytes in the same calls, so they hold equally many
            // waiting bytes whenever an update begins.
            MD5UpdatePair(&first, &second, message.data(), cut);
            // With length 200 cut at 100, each chain has hashed one block and holds 36 bytes when
            // this call begins. Of the 100 new bytes, 28 complete the second block, 64 make the
            // third and 8 are left for the padding. Both chains have to come through these steps
            // with the same result.
            MD5UpdatePair(&first, &second, message.data() + cut, length - cut);
            // Each context is finished by the ordinary MD5Final, so the paired update must leave
            // it in the state that plain updates would have left: the chain values, the byte count
            // and any waiting bytes.
            ASSERT_EQ(kDigestOfLength[length], Finish(&first))
                << "first, length " << length << " cut at " << cut;
            // Checked on its own because a mistake in the second chain alone would leave the first
            // digest right. The message names the chain, the length and the cut, which is enough
            // to repeat the failing split by itself.
            ASSERT_EQ(kDigestOfLength[length], Finish(&second))
                << "second, length " << length << " cut at " << cut;
        }
    }
}

}  // namespace
