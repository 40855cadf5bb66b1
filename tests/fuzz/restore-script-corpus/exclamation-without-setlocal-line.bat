rem ファイルを復元します。
rem 復元後のファイルのMD5: 01f7ae81a02a335c46b40f47a95f80dc

COPY /B "a%%PATH%%!b!^&.bin.001.div"+"a%%PATH%%!b!^&.bin.002.div" "a%%PATH%%!b!^&.bin"
