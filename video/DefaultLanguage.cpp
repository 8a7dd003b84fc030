// The video program's own English wording: the entries where its built-in text differs from the
// English text both programs share, and the video captions and messages that the shared text does
// not carry. DefaultLanguageText lays these over the shared text.
#include "video/LanguageIO.h"

namespace LanguageIO {

// A const object at namespace scope has internal linkage in C++; declaring it extern first gives
// the definition below external linkage, so LanguageIO.cpp can name it.
extern const char* const VideoEnglishText;

// The LAN delimiter on this raw string means the quotes, parentheses and HTML in the texts need no
// escaping. Each [section] holds number=text lines, and DefaultLanguageText parses them. Each
// entry replaces the shared English entry with the same section and number, or is added when the
// shared text has none. Numbers count only within their section, so [Interface] 361 and
// [Interactive] 361 are two separate entries.
const char* const VideoEnglishText = R"LAN([Interface]
6=Automatic
43=Force to grayscale
306=Size
353=Warning
354=Warning: frame below 1
355=Warning: horizontal position below 0
356=Warning: vertical position below 0
357=Warning: horizontal position above 100
358=Warning: vertical position above 100
359=Warning: duplicate frame number
360=Warning: frame order incorrect
361=Warning: please check the movie path
362=Warning: frame number too high
363=Warning: the first frame must be 1
364=Warning: zoom below 100
365=Warning: zoom above 10000
366=Warning: not a number
506=Frames
510=Movie
528=Type of output
531=Nr
541=Bit rate
575=Simulate movie
576=Simulation extras
577=Sound
578=Movie options
579=Movie

[Interactive]
20=Do you want to continue?
65=Vantrell Video - Library creation
113=The project file 'Default.mpr' is missing and has been recreated.
152=VantrellVideo Web-Update
303=Cell size
347=None of the recent source pictures could be found.
349=A backup picture is shown instead.
350=Please open a source picture of your own.
351=The default project was missing; it has been written from the current settings.
361=The output frame size is over 3.5 million pixels, more than this codec may be able to encode.
391=Analyzing the movie
392=The length that this movie file states does not match its pictures: its frames were counted instead, and its length may be uncertain.
393=Zoom must be < or = 10000
394=The output size is too small for the cells of the mosaic to show a tile. Please choose a larger output size or fewer cells.

[tooltips]
106=Force the end mosaic in a grayscale (no colours)
126=

[information]
15=<p>The pattern of the video mosaic is a grid of rectangular cells.</p><ul><li>The shape bar makes the cells wider or taller; a double-click on the shape preview makes them square again.</li><li><i>Vantrell</i>: cut the tiles from the source picture itself; the bar sets the size of the pieces.</li></ul><p>A change of the shape after the mosaic was made asks for a new mosaic before an animation.</p>
18=<p>The main settings of the video mosaic:</p><ul><li><i>Amount</i>: the number of cells across; the output video size divided by it gives the cell size.</li><li><i>Tile matching method</i>: how the tiles are chosen for the cells.</li><li><i>Variety</i> and <i>Quality</i>: how many candidates a cell may choose from, and how closely they must match.</li><li><i>Degree flip</i>: how readily tiles are mirrored.</li></ul>)LAN";

}  // namespace LanguageIO
