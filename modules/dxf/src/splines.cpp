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
    PiecewiseBezier result(controlPoints, knots);
    for (double u : computeInsertions(k, knots))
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
                                  const QList<double> &knots, int samples)
{
    const qsizetype m = knots.size();
    // Without knots at degree and m - degree - 1 there is no span to sample.
    if (degree < 0 || degree >= m || samples < 1)
        return {};

    QList<QPointF> points;
    points.reserve(controlPoints.size());
    for (const QVector3D &p : controlPoints)
        points.append(QPointF(p.x(), p.y()));

    QList<double> spans{knots[degree]};
    for (qsizetype j = degree + 1; j < m - degree; ++j) {
        if (knots[j] != spans.last())
            spans.append(knots[j]);
    }
    const double low = knots[degree];
    const double high = knots[m - degree - 1];

    QList<QPointF> result;
    for (qsizetype s = 0; s + 1 < spans.size(); ++s) {
        const double a = spans[s];
        const double b = spans[s + 1];
        for (int i = 0; i <= samples; ++i) {
            double t = (double(i) / samples * (b - a) + a - low) / (high - low);
            // Knots out of order can give no number here; such a sample takes the start.
            t = t > 1 ? 1 : (t >= 0 ? t : 0);
            result.append(bSpline(t, degree, points, knots, {}));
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

    qsizetype s = degree;
    while (s < count - degree - 1 && !(T[s] <= u && u <= T[s + 1]))
        ++s;
    // Knots out of order can leave u in no span; the last span keeps the indexes in range.
    s = std::min(s, n - 1);

    QList<Homogeneous> v;
    v.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const double w = weights.size() == n ? weights[i] : 1.0;
        v.append({points[i].x() * w, points[i].y() * w, w});
    }

    for (qsizetype l = 1; l <= degree + 1; ++l) {
        for (qsizetype i = s; i > s - degree - 1 + l; --i) {
            const double den = T[i + degree + 1 - l] - T[i];
            const double a = den == 0 ? 0 : (u - T[i]) / den;
            v[i] = {(1 - a) * v[i - 1].x + a * v[i].x, (1 - a) * v[i - 1].y + a * v[i].y,
                    (1 - a) * v[i - 1].w + a * v[i].w};
        }
    }
    return QPointF(v[s].x / v[s].w, v[s].y / v[s].w);
}

} // namespace dxf
