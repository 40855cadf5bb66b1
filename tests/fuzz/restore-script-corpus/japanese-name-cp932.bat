rem ファイルを復元します。
rem 復元後のファイルのMD5: 2c7e4ae3c51209967730d688b154501f

COPY /B "ソフト表.vhd.001.div"+"ソフト表.vhd.002.div"+"ソフト表.vhd.003.div" "ソフト表.vhd"
