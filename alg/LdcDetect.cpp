/*
 * Locates bright crossing lines in an image and compares its four outer crossings with the places
 * an evenly spaced, tilted grid would give them. Detect thresholds the image, projects it onto its
 * columns and rows, takes the line nearest the middle each way and derives spacing and tilt there.
 * SearchCorner then counts lines outward from that centre, refines the crossing through
 * FindCornerPointIn and computes the ideal point from the counts. Detections can share the
 * calibration engine's projection buffers, so two of them must not run at the same time.
 */
#include "alg/LdcDetect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "alg/AlgStats.h"
#include "alg/LdcEngine.h"

namespace km {

// One point for the whole program, handed out by reference and without a lock. FindControlPoints
// overwrites it, so a caller that needs the value later must copy it.
LdcPoint& LdcReferencePoint() {
  static LdcPoint point(0, 0);
  return point;
}

LdcPoint* LdcDetectedCorners() {
  static LdcPoint corners[4];
  return corners;
}

LdcPoint* LdcIdealCorners() {
  static LdcPoint corners[4];
  return corners;
}

// The shortest bright run, in pixels, that RunScan counts as a line at this zoom. SearchCorner
// also derives its neighbour tests from it.
int LdcLineThickness(int zoom) {
  if (zoom == 2 || zoom == 3) return 3;
  if (zoom == 18 || zoom == 19) return 2;
  return 4;
}

namespace {

// The projection counts of one detection: the calibration engine's when it
// is started for an image of this size or larger, else the call's own.
class WorkArrays {
 public:
  WorkArrays(const LdcImage& image, bool engine) {
    const size_t w = size_t(std::max(image.width, 0)), h = size_t(std::max(image.height, 0));
    LdcCalibrationState& s = CalibrationState();
    // All four buffers must be long enough, since the fills below and the projections write w or h
    // entries into them.
    if (engine && s.started && s.columns.size() >= w && s.rows.size() >= h &&
        s.rectColumns.size() >= w && s.rectRows.size() >= h) {
      columns = s.columns.data();
      rows = s.rows.data();
      rectColumns = s.rectColumns.data();
      rectRows = s.rectRows.data();
    } else {
      // Four arrays lie end to end, each one entry longer than its side: for 640 x 480 that is 641
      // + 481 + 641 + 481 = 2244 = 2 * (640 + 480) + 4.
      m_own.assign(2 * (w + h) + 4, 0);
      columns = m_own.data();
      rows = columns + w + 1;
      rectColumns = rows + h + 1;
      rectRows = rectColumns + w + 1;
    }
    // Engine buffers still hold the counts of the previous detection, so they are cleared before
    // use.
    std::fill(columns, columns + w, 0);
    std::fill(rows, rows + h, 0);
    std::fill(rectColumns, rectColumns + w, 0);
    std::fill(rectRows, rectRows + h, 0);
  }
  int32_t* columns;
  int32_t* rows;
  int32_t* rectColumns;
  int32_t* rectRows;

 private:
  // The pointers above may aim into this vector, so they are valid only while this object lives
  // and the vector is not resized.
  std::vector<int32_t> m_own;
};

// Positions outside the image give -1, which is below any threshold used here, so scans may look
// past the border without their own checks.
int32_t SampleOrDark(const LdcImage& image, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return -1;
  const int64_t i = int64_t(y) * image.width + x;
  return image.bits > 8 ? LdcWords(image.data)[i] : image.data[i];
}

// Keeps a search rectangle off the outermost pixels. With a width of 640 a right edge of 639
// stays, while 700 becomes 638.
AlgRect Limited(int32_t left, int32_t top, int32_t right, int32_t bottom, const LdcImage& image) {
  if (left < 1) left = 1;
  if (top < 1) top = 1;
  if (right > image.width - 1) right = image.width - 2;
  if (bottom > image.height - 1) bottom = image.height - 2;
  return AlgRect{left, top, right, bottom};
}

// Finds a crossing as the mean bright column and mean bright row of the rectangle. The result -1
// means too few bright pixels, and SearchCorner answers it by moving the rectangle; p is then
// unchanged. When the row step fails after the column step, p.x is already overwritten.
int FindCornerPointIn(WorkArrays& work, const LdcImage& image, AlgRect r, LdcPoint& p,
                      float tilt) {
  if (!image.data) return AlgNoData;
  float mean = 0, deviation = 0;
  if (RoiMeanStd(r, image, &mean, &deviation) != AlgOk || !(mean > 0) || !(deviation > 0))
    return AlgMissing;
  const int32_t level = int32_t(mean + 0.7 * deviation);
  const int32_t w = image.width, h = image.height;
  // The counts of an earlier rectangle would otherwise add to the maxima and means taken over the
  // full width and height.
  std::fill(work.rectColumns, work.rectColumns + w, 0);
  std::fill(work.rectRows, work.rectRows + h, 0);
  ColumnProjection(r, image, level, 1, work.rectColumns);
  const int rowCode = RowProjection(r, image, level, 1, work.rectRows);
  // A line through the rectangle should fill a good part of one column and one row. In a 60 x 40
  // rectangle some column needs 10 bright pixels and some row 15.
  if (ArrayMax(work.rectColumns, w) < r.Height() / 4 || ArrayMax(work.rectRows, h) < r.Width() / 4)
    return -1;
  const float degrees = std::fabs(tilt * 180.0f / 3.1415926f);
  // A tilted line spreads over more columns, so each holds fewer of its pixels and the limit
  // drops: 0.4 of the side at 0 degrees, 0.2 at 5, and nothing at 10.
  const float f = (10.0f - degrees) * 0.4f / 10.0f;
  // The mean position of the columns (rows) whose count passes the factor.
  auto centre = [](const int32_t* counts, int32_t n, float limit, int32_t& out) {
    // The mean is unweighted, so two lines in one rectangle give a point between them: columns 10
    // and 30 give 20. Rectangles therefore have to stay within about one line spacing.
    int64_t sum = 0, count = 0;
    for (int32_t i = 0; i < n; ++i)
      if (float(counts[i]) > limit) {
        sum += i;
        ++count;
      }
    if (!count) {
      printf("itemp =%d\n", 0);
      return false;
    }
    out = int32_t(sum / count);
    return true;
  };
  if (!centre(work.rectColumns, w, float(r.Height()) * f, p.x)) return AlgNoEdge;
  if (!centre(work.rectRows, h, float(r.Width()) * f, p.y)) return AlgNoEdge;
  if (p.x < 1 || p.y < 1) return AlgMissing;
  return rowCode;
}

// One scan along a row or a column, counting the lines it crosses.
struct ScanResult {
  int32_t count = 0;
  int32_t last = 0;  // position of the last line counted, 0 without one
};

// Walks from (x, y) until end, which is not visited itself, and adds sign for each bright line
// crossed. A line is entered at a dark pixel with kIn bright ones ahead and left at a dark pixel
// with kOut bright ones behind. With both 1 and thickness 4, dark 10, bright 11 to 14 and dark 15
// count one line with last = 15. A scan that starts on a line does not count that line.
ScanResult RunScan(const LdcImage& image, int32_t level, int32_t x, int32_t y, int32_t dx,
                   int32_t dy, int32_t sign, int kIn, int kOut, int thickness, int32_t spacing,
                   int32_t end) {
  ScanResult result;
  auto bright = [&](int32_t px, int32_t py) { return SampleOrDark(image, px, py) >= level; };
  const bool vertical = dx == 0;
  const int32_t step = vertical ? dy : dx;
  bool entered = false;
  int32_t run = 0;
  for (int32_t pos = vertical ? y : x; step > 0 ? pos < end : pos > end; pos += step) {
    const int32_t px = vertical ? x : pos, py = vertical ? pos : y;
    const bool here = bright(px, py);
    bool entry = !here;
    for (int k = 1; entry && k <= kIn; ++k) entry = bright(px + k * dx, py + k * dy);
    // Entry is tested before exit, so a single dark pixel between two bright runs restarts the run
    // instead of closing the line.
    if (entry) {
      run = 0;
      entered = true;
      continue;
    }
    if (!here) {
      bool after = true;
      for (int k = 1; after && k <= kOut; ++k) after = bright(px - k * dx, py - k * dy);
      if (after && entered && run >= thickness) {
        result.count += sign;
        run = 0;
        entered = false;
        result.last = pos;
        const int32_t extent = vertical ? image.height : image.width;
        // With less than one spacing left before the border, no further line is expected, and the
        // scan stops.
        if (step < 0 ? pos < spacing : extent - pos < spacing) break;
      }
    } else if (entered) {
      ++run;
    }
  }
  return result;
}

// Finds one outer crossing by a vertical scan, a horizontal scan and two rectangle refinements. a
// and b are the column and row spacing, (x, y) the centre crossing. An early return leaves
// detected[corner] and ideal[corner] as they were.
int SearchCorner(WorkArrays& work, int corner, const LdcImage& image, int32_t a, int32_t b,
                 int32_t x, int32_t y, LdcPoint* detected, LdcPoint* ideal, float tilt, int zoom) {
  if (!image.data || !detected || !ideal) return AlgMissing;
  const int32_t w = image.width, h = image.height;
  const bool upper = corner == CornerUpperLeft || corner == CornerUpperRight;
  const bool left = corner == CornerUpperLeft || corner == CornerLowerLeft;
  AlgRect stat;
  switch (corner) {
    case CornerUpperLeft: stat = AlgRect{1, 1, w / 2, h / 2}; break;
    case CornerLowerLeft:
      stat = zoom >= 16 && zoom <= 19 ? AlgRect{int32_t(0.2 * w), h / 2, w / 2, int32_t(0.9 * h)}
                                      : AlgRect{1, h / 2, w / 2, h};
      break;
    case CornerUpperRight: stat = AlgRect{w / 2, 0, w, h / 2}; break;
    default: stat = AlgRect{w / 2, h / 2, w, h}; break;
  }
  float mean = 0, deviation = 0;
  RoiMeanStd(stat, image, &mean, &deviation);
  if (corner != CornerLowerLeft && (!(mean > 0) || !(deviation > 0))) return AlgMissing;
  const int32_t level = int32_t(mean + 0.7 * deviation);
  const int thickness = LdcLineThickness(zoom);
  const int k = thickness < 4 ? 2 : 3;
  int vIn = 1, vOut = 1, hIn = 1, hOut = 1;
  // The neighbour runs stay no longer than the line thickness, so a line of just that thickness
  // can still be entered and left.
  if (image.bits <= 8 && corner != CornerUpperLeft) {
    vIn = hIn = hOut = k;
    vOut = corner == CornerLowerLeft ? 1 : k;
  }
  // Half a spacing off the centre the scan runs between the vertical lines and meets just the
  // horizontal ones. For centre (320, 240), a = 60 and b = 50, the upper left scan goes up column
  // 290 from row 215.
  const int32_t column = left ? x - a / 2 : x + a / 2;
  const ScanResult vertical =
      upper ? RunScan(image, level, column, y - b / 2, 0, -1, 1, vIn, vOut, thickness, b, 0)
            : RunScan(image, level, column, y + b / 2, 0, 1, -1, vIn, vOut, thickness, b, h);
  int32_t vcount = vertical.count;
  // Steps half a spacing back towards the centre, so that the horizontal scan runs between two
  // horizontal lines and not along one.
  const int32_t row = upper ? vertical.last + b / 2 : vertical.last - b / 2;
  const int32_t rightEnd = corner == CornerUpperRight && image.bits > 8 ? w - 1 : w;
  const ScanResult horizontal =
      left ? RunScan(image, level, column, row, -1, 0, -1, hIn, hOut, thickness, a, 0)
           : RunScan(image, level, column, row, 1, 0, 1, hIn, hOut, thickness, a, rightEnd);
  const int32_t hcount = horizontal.count;

  // The search rectangles move towards the middle row while they find no
  // crossing, one row spacing's half at a time.
  const int32_t move = b / 2;
  // A move of 0, from a row spacing below 2, would repeat the same rectangle forever; the test
  // against the middle row bounds the search otherwise.
  auto canMove = [&](const AlgRect& r) {
    return move > 0 && (upper ? r.top <= h / 2 : r.top >= h / 2);
  };
  LdcPoint point(horizontal.last, vertical.last);
  auto shift = [&](AlgRect& r) {
    const int32_t d = upper ? move : -move;
    r.top += d;
    r.bottom += d;
    point.y += d;
    vcount += upper ? -1 : 1;
  };
  AlgRect first = Limited(horizontal.last - a / 2, vertical.last - b / 2, horizontal.last + a / 2,
                          vertical.last + b / 2, image);
  int result = FindCornerPointIn(work, image, first, point, tilt);
  while (result == -1 && canMove(first)) {
    shift(first);
    result = FindCornerPointIn(work, image, first, point, tilt);
  }
  // The second pass uses half the size around the refined point, which leaves less room for
  // neighbouring lines. Any result other than -1 ends it.
  AlgRect second = Limited(point.x - a / 4, point.y - b / 4, point.x + a / 4, point.y + b / 4, image);
  while (canMove(second)) {
    if (FindCornerPointIn(work, image, second, point, tilt) != -1) break;
    shift(second);
  }

  // Counts are negative to the left and downwards, so with centre (320, 240), a = 60, b = 50,
  // hcount = -4 and vcount = 3 the untilted point is (80, 90).
  int32_t X = int32_t(x + a * hcount + 0.5), Y = int32_t(y - b * vcount + 0.5);
  const float dx = float(X - x), dy = float(Y - y);
  const float c = std::cos(tilt), s = std::sin(tilt);
  // Turns the point about the centre. tilt is the negated angle of EdgeSlope, so at an angle of
  // 0.02 a point 200 columns to the right moves about 4 rows down.
  X = int32_t(c * dx + s * dy + float(x));
  Y = int32_t(c * dy - s * dx + float(y));
  ideal[corner] = LdcPoint(X, Y);
  LdcPoint found = point;
  // A coordinate still at 0, as after a scan without lines, takes the ideal value and then adds
  // nothing to the distance CheckCornerPoints measures.
  if (found.x == 0 && X / 2 > 0) found.x = X;
  if (found.y == 0 && Y / 2 > 0) found.y = Y;
  detected[corner] = found;
  return AlgOk;
}

// The centre positions of the runs of counts above the level; a run still
// open at the end is not taken.
void LineCentres(const int32_t* counts, int32_t n, int32_t level, LineCentreList& list) {
  int64_t sum = 0, length = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (counts[i] > level) {
      sum += i;
      ++length;
    } else if (length) {
      list.Push(int32_t(sum / length));
      sum = length = 0;
    }
  }
}

// Index of the entry nearest the middle (the first of equal ones), or -1
// when an entry is -1.
int NearestIndex(const LineCentreList& list, int32_t middle) {
  int index = 0;
  int64_t best = INT64_MAX;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.At(i) == -1) return -1;
    const int64_t d = std::llabs(int64_t(list.At(i)) - middle);
    if (d < best) {
      best = d;
      index = i;
    }
  }
  return index;
}

// Spacing around the centre line; the gap on its one side when it is the
// last line found.
int32_t Spacing(const LineCentreList& list, int u) {
  if (list.Count() == 2) return std::abs(list.At(0) - list.At(1));
  if (u + 1 >= list.Count()) return std::abs(list.At(u - 1) - list.At(u));
  return (std::abs(list.At(u - 1) - list.At(u)) + std::abs(list.At(u + 1) - list.At(u))) / 2;
}

struct Detection {
  LdcPoint reference;
  LdcPoint centre;
  int32_t a = 0, b = 0;
};

// The detection up to the corner searches. The grid form does not test
// the projections and counts the lines before it looks at the centre index.
int Detect(WorkArrays& work, const LdcImage& image, LdcPoint* detected, LdcPoint* ideal, int zoom,
           bool grid, Detection& out) {
  const int32_t w = image.width, h = image.height;
  float mean = 0, deviation = 0;
  ImageMeanStd(image, &mean, &deviation);
  int64_t above = 0, others = 0;
  if (image.bits == 8 || image.bits == 16) {
    const int64_t n = int64_t(w) * h;
    for (int64_t i = 0; i < n; ++i) {
      const float v = image.bits == 16 ? float(LdcWords(image.data)[i]) : float(image.data[i]);
      if (v > mean) ++above; else ++others;
    }
  }
  // The flag is 1 when the pixels above the mean are the minority, as with thin bright lines on a
  // dark ground.
  const int flag = above < others ? 1 : 0;
  int32_t level = int32_t(mean + 1.5 * deviation);
  // A level of 256 or more is beyond any 8-bit sample: mean 150 and deviation 80 give 270, and the
  // lower factor brings it to 254.
  if (level >= 256) level = int32_t(mean + 1.3 * deviation);
  // Only the middle quarter is projected, rows 180 to 300 of 480, so that a bent or tilted line
  // stays within few columns and forms a clear peak.
  const int c = ColumnProjection(AlgRect{1, (3 * h) / 8, w, (5 * h) / 8}, image, level, flag, work.columns);
  const int r = RowProjection(AlgRect{(3 * w) / 8, 1, (5 * w) / 8, h}, image, level, flag, work.rows);
  if (!grid && (c != AlgOk || r != AlgOk)) return AlgProjectionFailed;
  LineCentreList columnLines, rowLines;
  LineCentres(work.columns, w, int32_t(0.5 * ArrayMax(work.columns, w)), columnLines);
  LineCentres(work.rows, h, int32_t(0.5 * ArrayMax(work.rows, h)), rowLines);
  const bool tooFew = columnLines.Count() < 2 || rowLines.Count() < 2;
  if (grid && tooFew) return AlgTooFewLines;
  // A centre line that is the first one found has no line before it.
  const int u = NearestIndex(columnLines, w / 2), v = NearestIndex(rowLines, h / 2);
  // An index of 1 or more also proves that the list holds two lines, which Spacing relies on.
  if (u <= 0 || v <= 0) return AlgBadLineList;
  out.reference = LdcPoint(columnLines.At(u), rowLines.At(v));
  LdcPoint centre = out.reference;
  if (tooFew) return AlgTooFewLines;
  const int32_t a = Spacing(columnLines, u), b = Spacing(rowLines, v);
  float angle = 0;
  const float tilt = EdgeSlope(image, centre.x, centre.y, a, b, &angle, 0) == AlgOk ? -angle : 0.0f;
  // The projection places a tilted line where it crosses the middle of the band, not where it
  // meets the other line. At 2 degrees and 30 rows away that is about one pixel, so the centre is
  // searched again; out.reference keeps the first position.
  if (std::fabs(tilt * 180 / 3.1415926) > 1) {
    const AlgRect around = Limited(centre.x - a / 4, centre.y - b / 4, centre.x + a / 4,
                                   centre.y + b / 4, image);
    FindCornerPointIn(work, image, around, centre, 0);
  }
  SearchCorner(work, CornerUpperLeft, image, a, b, centre.x, centre.y, detected, ideal, tilt, zoom);
  SearchCorner(work, CornerLowerLeft, image, a, b, centre.x, centre.y, detected, ideal, tilt, zoom);
  SearchCorner(work, CornerUpperRight, image, a, b, centre.x, centre.y, detected, ideal, tilt, zoom);
  SearchCorner(work, CornerLowerRight, image, a, b, centre.x, centre.y, detected, ideal, tilt, zoom);
  out.centre = centre;
  out.a = a;
  out.b = b;
  return AlgOk;
}

}  // namespace

// The reference point is stored before the corners are checked, so it is updated even when the
// result is AlgImplausibleCorners.
int FindControlPoints(const LdcImage& image, LdcPoint* detected, LdcPoint* ideal, int zoom) {
  if (!image.data || !detected || !ideal || image.width <= 0 || image.height <= 0)
    return AlgMissing;
  WorkArrays work(image, true);
  Detection found;
  const int code = Detect(work, image, detected, ideal, zoom, false, found);
  if (code == AlgTooFewLines || code == AlgOk) LdcReferencePoint() = found.reference;
  if (code != AlgOk) return code;
  return CheckCornerPoints(detected, ideal, found.a) ? AlgOk : AlgImplausibleCorners;
}

// Works on its own arrays and touches neither the engine's buffers nor the reference point, and
// does not judge the corners. The centre and spacing pointers may be null and are written only on
// AlgOk.
int FindControlPointsWithGrid(const LdcImage& image, LdcPoint* centre, int32_t* columnSpacing,
                              int32_t* rowSpacing, LdcPoint* detected, LdcPoint* ideal, int zoom) {
  if (image.format != 0) return AlgFormatMismatch;
  if (!image.data || !detected || !ideal || image.width <= 0 || image.height <= 0)
    return AlgMissing;
  WorkArrays work(image, false);
  Detection found;
  const int code = Detect(work, image, detected, ideal, zoom, true, found);
  if (code != AlgOk) return code;
  if (centre) *centre = found.centre;
  if (columnSpacing) *columnSpacing = found.a;
  if (rowSpacing) *rowSpacing = found.b;
  return AlgOk;
}

// The rectangle is used as given, without the limiting that the corner searches apply first.
int FindCornerPoint(const LdcImage& image, AlgRect rect, LdcPoint& point, float tilt) {
  if (!image.data) return AlgNoData;
  WorkArrays work(image, true);
  return FindCornerPointIn(work, image, rect, point, tilt);
}

// This and the three searches below expect whole arrays of four, since the result goes to the
// entry numbered by the corner's constant.
int SearchUpperLeftCorner(const LdcImage& image, int32_t a, int32_t b, int32_t x, int32_t y,
                          LdcPoint* detected, LdcPoint* ideal, float tilt, int zoom) {
  WorkArrays work(image, true);
  return SearchCorner(work, CornerUpperLeft, image, a, b, x, y, detected, ideal, tilt, zoom);
}

int SearchLowerLeftCorner(const LdcImage& image, int32_t a, int32_t b, int32_t x, int32_t y,
                          LdcPoint* detected, LdcPoint* ideal, float tilt, int zoom) {
  WorkArrays work(image, true);
  return SearchCorner(work, CornerLowerLeft, image, a, b, x, y, detected, ideal, tilt, zoom);
}

int SearchUpperRightCorner(const LdcImage& image, int32_t a, int32_t b, int32_t x, int32_t y,
                           LdcPoint* detected, LdcPoint* ideal, float tilt, int zoom) {
  WorkArrays work(image, true);
  return SearchCorner(work, CornerUpperRight, image, a, b, x, y, detected, ideal, tilt, zoom);
}

int SearchLowerRightCorner(const LdcImage& image, int32_t a, int32_t b, int32_t x, int32_t y,
                           LdcPoint* detected, LdcPoint* ideal, float tilt, int zoom) {
  WorkArrays work(image, true);
  return SearchCorner(work, CornerLowerRight, image, a, b, x, y, detected, ideal, tilt, zoom);
}

// Compares the mean bright row half a column spacing left and right of (x, y). Means 240 and 243
// at spacing 60 give a slope of 0.05, about 2.9 degrees. *angle is written only on AlgOk.
int EdgeSlope(const LdcImage& image, int32_t x, int32_t y, int32_t columnSpacing,
              int32_t rowSpacing, float* angle, int degrees) {
  if (!image.data || !angle || columnSpacing <= 0) return AlgNoEdge;
  // Half the sample range: 128 for 8 bits, 2048 for 12.
  const int32_t mid = image.bits > 8 ? 1 << (std::min(image.bits, 16) - 1) : 128;
  int64_t leftSum = 0, leftCount = 0, rightSum = 0, rightCount = 0;
  for (int32_t row = y - rowSpacing / 2; row < y + rowSpacing / 2; ++row) {
    if (SampleOrDark(image, x - columnSpacing / 2, row) > mid) {
      leftSum += row;
      ++leftCount;
    }
    if (SampleOrDark(image, x + columnSpacing / 2, row) > mid) {
      rightSum += row;
      ++rightCount;
    }
  }
  if (!leftCount || !rightCount) return AlgNoEdge;
  // Both means are whole rows, so the slope moves in steps of one row per spacing, almost one
  // degree at spacing 60.
  const double slope = double(rightSum / rightCount - leftSum / leftCount) / columnSpacing;
  const double radians = std::atan(slope);
  *angle = float(degrees == 1 ? radians * 180 / 3.1415926536 : radians);
  return AlgOk;
}

// The row and column offsets are added and held against 0.8 of the column spacing. At spacing 50
// the limit is 40: offsets 25 and 15 pass, 25 and 16 fail.
bool CheckCornerPoints(const LdcPoint* detected, const LdcPoint* ideal, int32_t columnSpacing) {
  const int32_t limit = int32_t(columnSpacing * 0.8);
  for (int i = 0; i < 4; ++i)
    if (std::abs(detected[i].x - ideal[i].x) + std::abs(detected[i].y - ideal[i].y) > limit)
      return false;
  return true;
}

}  // namespace km
