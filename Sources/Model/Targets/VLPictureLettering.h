#pragma once

/// How a document names its pictures past "Z": the letters of picture i are those of i in base 26 with A as the
/// zero digit in documents made before the choice existed (26 is "BA", 27 "BB"), and, in every document made
/// since, the spreadsheet way (26 is "AA", 701 "ZZ", 702 "AAA"). A document keeps the naming it was made with, so
/// that no picture of a document the user knows changes its name.
enum class VLPictureLettering {
    afterZComesBA,
    afterZComesAA,
};
