#include "dxf/logics.h"

#include <algorithm>
#include <cmath>

namespace dxf {

namespace {

// Every index below comes from counts and values in the file; an index outside its list
// means the spline is malformed, which fails the conversion instead of reading past the list.
template<typename T>
const T &at(const QList<T> &list, qsizetype index)
{
    if (index < 0 || index >= list.size())
        throw QStringLiteral("invalid new knot");
    return list[index];
}

QString pointText(const QVector3D &p)
{
    return numberText(p.x()) + u' ' + numberText(p.y());
}

struct Homogeneous
{
    double x, y, w;
};

} // namespace

BoundsAndElement bezier(const Spline *s)
{
    BoundingBox box;
    for (const QVector3D &p : s->controlPoints)
        box.expandByPoint(QPointF(p.x(), p.y()));

    const int k = s->degree + 1;
    const PiecewiseBezier piecewise = toPiecewiseBezier(k, s->controlPoints, s->knots);
    const QList<QString> paths = piecewiseToPaths(k, piecewise.second, piecewise.first);
    const QString element = QStringLiteral("<g>\n") + paths.join(u'\n') + QStringLiteral("\n</g>");
    return transformBoundingBoxAndElement(box, element, s->transforms);
}

PiecewiseBezier toPiecewiseBezier(int k, const QList<QVector3D> &controlPoints,
                                  const QList<double> &knots)
{
    checkPinned(k, knots);
    // Knot insertion assumes one knot per control point plus the order.
    if (knots.size() != controlPoints.size() + k)
        throw QStringLiteral("bad knot vector length");
    const QList<double> insertions = computeInsertions(k, knots);
    // Each insertion copies the point list: a spline of very many knots would take time
    // that grows with their square. It is sampled instead, which takes time in proportion.
    if (double(insertions.size()) * double(controlPoints.size()) > MaxKnotInsertionWork)
        throw QStringLiteral("too many knots to insert: %1").arg(insertions.size());
    PiecewiseBezier result(controlPoints, knots);
    for (double u : insertions)
        result = insertKnot(k, result.first, result.second, u);
    return result;
}

void checkPinned(int k, const QList<double> &knots)
{
    const qsizetype m = knots.size();
    bool pinned = k >= 1 && m >= k;
    for (qsizetype i = 1; pinned && i <= k - 1; ++i)
        pinned = knots[i] == knots[0];
    for (qsizetype i = m - 2; pinned && i >= m - k; --i)
        pinned = knots[i] == knots[m - 1];
    if (!pinned)
        throw QStringLiteral("not pinned. order: %1 knots: %2").arg(k).arg(m);
}

QList<double> computeInsertions(int k, const QList<double> &knots)
{
    QList<double> insertions;
    const qsizetype m = knots.size();
    qsizetype i = k;
    while (i >= 0 && i < m - k) {
        const double u = knots[i];
        const int c = multiplicity(knots, int(i));
        for (int n = 0; n < k - 1 - c; ++n)
            insertions.append(u);
        i += c;
    }
    return insertions;
}

int multiplicity(const QList<double> &knots, int index)
{
    if (index < 0 || index + 1 >= knots.size())
        return 1;
    int count = 1;
    for (qsizetype i = index + 1; i < knots.size() && knots[i] == knots[index]; ++i)
        ++count;
    return count;
}

PiecewiseBezier insertKnot(int k, const QList<QVector3D> &controlPoints, const QList<double> &knots,
                           double u)
{
    const qsizetype n = controlPoints.size();
    const qsizetype m = knots.size();
    qsizetype r = 0;
    for (;; ++r) {
        if (r >= k + n)
            throw QStringLiteral("invalid new knot");
        if (r + 1 < m && knots[r] < u && u <= knots[r + 1])
            break;
    }

    QList<double> newKnots = knots.mid(0, r + 1);
    newKnots.append(u);
    newKnots += knots.mid(r + 1);

    QList<QVector3D> q;
    q.reserve(n + 1);
    for (qsizetype j = 0; j <= n; ++j) {
        if (j <= r - k + 1) {
            q.append(at(controlPoints, j));
        } else if (j > r) {
            q.append(at(controlPoints, j - 1));
        } else {
            const double den = at(knots, j + k - 1) - at(knots, j);
            const double a = den == 0 ? 0 : (u - knots[j]) / den;
            if (a == 0) {
                q.append(at(controlPoints, j - 1));
            } else if (a == 1) {
                q.append(at(controlPoints, j));
            } else {
                const QVector3D &p0 = at(controlPoints, j - 1);
                const QVector3D &p1 = at(controlPoints, j);
                q.append(QVector3D(float((1 - a) * p0.x() + a * p1.x()),
                                   float((1 - a) * p0.y() + a * p1.y()), 0));
            }
        }
    }
    return {q, newKnots};
}

QList<QString> piecewiseToPaths(int k, const QList<double> &knots,
                                const QList<QVector3D> &controlPoints)
{
    QList<QString> paths;
    const qsizetype m = knots.size();
    if (m - k < k || (k != 3 && k != 4))
        return paths;
    qsizetype index = k;
    qsizetype first = 0;
    do {
        if (first + k - 1 >= controlPoints.size())
            break;
        const int c = multiplicity(knots, int(index));
        if (k == 4) {
            paths.append(QStringLiteral("<path d=\"M %1 C %2 %3 %4\" />")
                                 .arg(pointText(controlPoints[first]),
                                      pointText(controlPoints[first + 1]),
                                      pointText(controlPoints[first + 2]),
                                      pointText(controlPoints[first + 3])));
        } else {
            paths.append(QStringLiteral("<path d=\"M %1 Q %2 %3\" />")
                                 .arg(pointText(controlPoints[first]),
                                      pointText(controlPoints[first + 1]),
                                      pointText(controlPoints[first + 2])));
        }
        index += c;
        first += c;
    } while (m - k >= index);
    return paths;
}

QList<QPointF> interpolateBSpline(const QList<QVector3D> &controlPoints, int degree,
                                  const QList<double> &knots, int samples,
                                  const QList<double> &weights, qsizetype maxPoints)
{
    const qsizetype m = knots.size();
    // Without knots at degree and m - degree - 1 there is no span to sample.
    if (degree < 0 || degree >= m || samples < 1)
        return {};
    // Every sample costs the square of the degree.
    if (degree > MaxSplineDegree)
        throw QStringLiteral("degree too high: %1").arg(degree);

    QList<double> spans{knots[degree]};
    for (qsizetype j = degree + 1; j < m - degree; ++j) {
        if (knots[j] != spans.last())
            spans.append(knots[j]);
    }
    if (maxPoints >= 0 && (spans.size() - 1) * (qsizetype(samples) + 1) > maxPoints)
        throw OutputLimitReached();
    const double low = knots[degree];
    const double high = knots[m - degree - 1];

    QList<QPointF> points;
    points.reserve(controlPoints.size());
    for (const QVector3D &p : controlPoints)
        points.append(QPointF(p.x(), p.y()));

    QList<QPointF> result;
    for (qsizetype s = 0; s + 1 < spans.size(); ++s) {
        const double a = spans[s];
        const double b = spans[s + 1];
        for (int i = 0; i <= samples; ++i) {
            double t = (double(i) / samples * (b - a) + a - low) / (high - low);
            // Knots out of order can give no number here; such a sample takes the start.
            t = t > 1 ? 1 : (t >= 0 ? t : 0);
            result.append(bSpline(t, degree, points, knots, weights));
        }
    }
    return result;
}

QPointF bSpline(double t, int degree, const QList<QPointF> &points, const QList<double> &knots,
                const QList<double> &weights)
{
    if (t < 0 || t > 1)
        throw QStringLiteral("t out of bounds [0,1]: %1").arg(t);
    const qsizetype n = points.size();
    if (degree < 1 || degree >= n)
        return QPointF(0, 0);

    QList<double> ownKnots;
    const QList<double> *t_ = &knots;
    if (knots.isEmpty()) {
        for (qsizetype i = 0; i < n + degree + 1; ++i)
            ownKnots.append(double(i));
        t_ = &ownKnots;
    } else if (knots.size() != n + degree + 1) {
        throw QStringLiteral("bad knot vector length");
    }
    const QList<double> &T = *t_;
    const qsizetype count = T.size();

    const double low = T[degree];
    const double high = T[count - degree - 1];
    const double u = std::clamp(t * (high - low) + low, std::min(low, high), std::max(low, high));

    // The first span from degree on whose end is not below u: for knots in order that is the
    // first span holding u, found in logarithmic time, which a spline of many knots sampled
    // at every span needs.
    qsizetype below = degree + 1;     // first candidate end of the span
    qsizetype above = count - degree; // one past the last
    while (below < above) {
        const qsizetype middle = below + (above - below) / 2;
        if (T[middle] < u)
            below = middle + 1;
        else
            above = middle;
    }
    qsizetype s = below - 1;
    // Knots out of order can leave u in no span; the last span keeps the indexes in range.
    s = std::min(s, n - 1);

    // Only the degree + 1 points before s take part.
    const qsizetype first = s - degree;
    QList<Homogeneous> v;
    v.reserve(degree + 1);
    for (qsizetype i = first; i <= s; ++i) {
        const double w = weights.size() == n ? weights[i] : 1.0;
        v.append({points[i].x() * w, points[i].y() * w, w});
    }

    for (qsizetype l = 1; l <= degree + 1; ++l) {
        for (qsizetype i = s; i > s - degree - 1 + l; --i) {
            const double den = T[i + degree + 1 - l] - T[i];
            const double a = den == 0 ? 0 : (u - T[i]) / den;
            Homogeneous &vi = v[i - first];
            const Homogeneous &before = v[i - 1 - first];
            vi = {(1 - a) * before.x + a * vi.x, (1 - a) * before.y + a * vi.y,
                  (1 - a) * before.w + a * vi.w};
        }
    }
    const Homogeneous &vs = v[s - first];
    return QPointF(vs.x / vs.w, vs.y / vs.w);
}

bool isRational(const Spline *s)
{
    if (s->weights.size() != s->controlPoints.size() || s->weights.isEmpty())
        return false;
    bool varies = false;
    for (double w : s->weights) {
        if (!(w > 0) || !std::isfinite(w))
            return false;
        varies = varies || w != s->weights.first();
    }
    return varies;
}

BoundsAndElement fitPointSpline(const Spline *s)
{
    // Neighbours that coincide would make a segment of no length.
    QList<QPointF> p;
    for (const QVector3D &f : s->fitPoints) {
        const QPointF q(f.x(), f.y());
        if (p.isEmpty() || p.last() != q)
            p.append(q);
    }
    if (s->closed && p.size() > 2 && p.first() != p.last())
        p.append(p.first());
    const qsizetype n = p.size() - 1; // segments
    if (n < 1)
        return {};

    // A cubic through the points with continuous curvature, parametrised by chord length;
    // its first derivatives d solve a tridiagonal system. An end without a tangent from the
    // file has no curvature; a closed curve leaves where it arrives.
    QList<double> h(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF c = p[i + 1] - p[i];
        h[i] = std::hypot(c.x(), c.y());
    }
    auto unit = [](const QVector3D &v, bool given, QPointF &out) {
        const double length = std::hypot(double(v.x()), double(v.y()));
        if (!given || !(length > 0) || !std::isfinite(length))
            return false;
        out = QPointF(v.x() / length, v.y() / length);
        return true;
    };
    QPointF startTangent;
    QPointF endTangent;
    bool clampedStart = unit(s->startTangent, s->hasStartTangent, startTangent);
    bool clampedEnd = unit(s->endTangent, s->hasEndTangent, endTangent);
    if (s->closed && p.first() == p.last() && n > 1 && !clampedStart && !clampedEnd) {
        const QPointF through = p[1] - p[n - 1];
        const double length = std::hypot(through.x(), through.y());
        if (length > 0) {
            startTangent = endTangent = through / length;
            clampedStart = clampedEnd = true;
        }
    }

    // Rows: lower[i] d[i-1] + diag[i] d[i] + upper[i] d[i+1] = rhs[i].
    const qsizetype size = n + 1;
    QList<double> lower(size, 0), diag(size, 0), upper(size, 0);
    QList<QPointF> rhs(size);
    if (clampedStart) {
        diag[0] = 1;
        rhs[0] = startTangent;
    } else {
        diag[0] = 2;
        upper[0] = 1;
        rhs[0] = 3 * (p[1] - p[0]) / h[0];
    }
    for (qsizetype i = 1; i < n; ++i) {
        lower[i] = h[i];
        diag[i] = 2 * (h[i - 1] + h[i]);
        upper[i] = h[i - 1];
        rhs[i] = 3 * (h[i] * (p[i] - p[i - 1]) / h[i - 1] + h[i - 1] * (p[i + 1] - p[i]) / h[i]);
    }
    if (clampedEnd) {
        diag[n] = 1;
        rhs[n] = endTangent;
    } else {
        lower[n] = 1;
        diag[n] = 2;
        rhs[n] = 3 * (p[n] - p[n - 1]) / h[n - 1];
    }
    // The system is diagonally dominant, so elimination without pivoting is stable.
    for (qsizetype i = 1; i < size; ++i) {
        const double f = lower[i] / diag[i - 1];
        diag[i] -= f * upper[i - 1];
        rhs[i] -= f * rhs[i - 1];
    }
    QList<QPointF> d(size);
    d[n] = rhs[n] / diag[n];
    for (qsizetype i = n - 1; i >= 0; --i)
        d[i] = (rhs[i] - upper[i] * d[i + 1]) / diag[i];

    BoundingBox box;
    QStringList paths;
    paths.reserve(n);
    auto text = [](const QPointF &q) -> QString {
        return numberText(q.x()) + u' ' + numberText(q.y());
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF b1 = p[i] + d[i] * (h[i] / 3);
        const QPointF b2 = p[i + 1] - d[i + 1] * (h[i] / 3);
        for (const QPointF &q : {p[i], b1, b2, p[i + 1]})
            box.expandByPoint(q);
        paths.append(QStringLiteral("<path d=\"M %1 C %2 %3 %4\" />")
                             .arg(text(p[i]), text(b1), text(b2), text(p[i + 1])));
    }
    const QString element = QStringLiteral("<g>\n") + paths.join(u'\n') + QStringLiteral("\n</g>");
    return transformBoundingBoxAndElement(box, element, s->transforms);
}

} // namespace dxf
