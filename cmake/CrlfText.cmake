# Copies a text file with CR LF line ends, for the Windows download:
#   cmake -DINPUT=README.md -DOUTPUT=README.txt -P CrlfText.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
