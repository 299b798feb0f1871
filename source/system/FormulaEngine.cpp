#include "FormulaEngine.h"

#include "MyVectorWrapper.h"
#include "PythonQt.h"

#include <QMutex>
#include <QMutexLocker>

#include <limits>

namespace {

// The formula check. A formula is one expression, wrapped as "res.set(" + text + ")" and
// parsed once; that tree is checked, its constant parts folded, and the very tree compiled and
// run, so what was checked is exactly what runs:
// - the whole text is one call of res.set with one positional argument and no keywords
//   (a text such as "1), print(2" fails here);
// - no attribute begins with "_" and no name begins and ends with "__" unless it is bound for
//   this evaluation (an IO or channel name); no lambda, no comprehension;
// - constant sub-expressions are folded bottom-up, and a **, * or << (or a call of the alias
//   table's pow) whose result would exceed 2**64 in magnitude, or a sequence longer than
//   10**6, is refused before it is computed (so 2**10**9 never runs, a*10**3 does);
// - the formula sees a copy of the main module's names without names that begin and end with
//   "__" and without modules (a script's "import os" does not reach formulas), and builtins
//   limited to abs, pow, round, float, int, bool, divmod, len, sum, min, max, print, True, False,
//   None and the exception classes (set explicitly: CPython would add all of them otherwise).
const char* const kGuard = R"PY(
import ast
import builtins
import math
import operator
import sys
import types

_LIMIT = 2 ** 64
_MAX_SEQUENCE = 10 ** 6
_ALLOWED = ('abs', 'pow', 'round', 'float', 'int', 'bool', 'divmod', 'len', 'sum', 'min',
            'max', 'print')
_POW_NAMES = ('pow', 'Pow', 'POW')


def _safe_builtins():
    allowed = {name: getattr(builtins, name) for name in _ALLOWED}
    allowed.update({'True': True, 'False': False, 'None': None})
    for name, value in vars(builtins).items():
        if isinstance(value, type) and issubclass(value, BaseException):
            allowed[name] = value
    return allowed


_BUILTINS = _safe_builtins()
_BINARY = {
    ast.Add: operator.add, ast.Sub: operator.sub, ast.Mult: operator.mul,
    ast.Div: operator.truediv, ast.FloorDiv: operator.floordiv, ast.Mod: operator.mod,
    ast.Pow: operator.pow, ast.LShift: operator.lshift, ast.RShift: operator.rshift,
    ast.BitAnd: operator.and_, ast.BitOr: operator.or_, ast.BitXor: operator.xor,
}
_UNARY = {
    ast.UAdd: operator.pos, ast.USub: operator.neg, ast.Invert: operator.invert,
    ast.Not: operator.not_,
}
_SIZED = (ast.Pow, ast.Mult, ast.LShift)
_REFUSED = {
    ast.Lambda: 'lambda', ast.ListComp: 'a comprehension', ast.SetComp: 'a comprehension',
    ast.DictComp: 'a comprehension', ast.GeneratorExp: 'a generator expression',
}
_NO_VALUE = object()
_pending = None


class Rejected(Exception):
    pass


def _value(node):
    if isinstance(node, ast.Constant):
        return node.value
    # A display of constants is sized here but built when the formula runs.
    if isinstance(node, (ast.List, ast.Tuple)) and all(
            isinstance(item, ast.Constant) for item in node.elts):
        return tuple(item.value for item in node.elts)
    return _NO_VALUE


def _integer(value):
    return isinstance(value, int)


def _certainly_too_large(op, a, b):
    if op is ast.Pow and _integer(a) and _integer(b):
        if b <= 0 or abs(a) <= 1:
            return False
        return b.bit_length() > 64 or b * math.log2(abs(a)) > 64
    if op is ast.Mult:
        if _integer(a) and _integer(b):
            return a.bit_length() + b.bit_length() > 66
        for sequence, count in ((a, b), (b, a)):
            if isinstance(sequence, (str, bytes, tuple)) and _integer(count):
                return len(sequence) * max(count, 0) > _MAX_SEQUENCE
    if op is ast.LShift and _integer(a) and _integer(b):
        return a != 0 and b > 0 and a.bit_length() + b > 66
    return False


def _within_limits(value):
    if isinstance(value, (int, float, complex)):
        try:
            return not abs(value) > _LIMIT
        except OverflowError:
            return False
    if isinstance(value, (str, bytes, tuple)):
        return len(value) <= _MAX_SEQUENCE
    return True


class _Checker(ast.NodeTransformer):
    def __init__(self, bound):
        self.bound = bound

    def visit_Attribute(self, node):
        if node.attr.startswith('_'):
            raise Rejected("the attribute '%s' is not allowed" % node.attr)
        return self.generic_visit(node)

    def visit_Name(self, node):
        if node.id.startswith('__') and node.id.endswith('__') and node.id not in self.bound:
            raise Rejected("the name '%s' is not allowed" % node.id)
        return node

    def _refuse(self, node):
        raise Rejected('%s is not allowed' % _REFUSED[type(node)])

    visit_Lambda = visit_ListComp = visit_SetComp = visit_DictComp = _refuse
    visit_GeneratorExp = _refuse

    def visit_UnaryOp(self, node):
        node = self.generic_visit(node)
        if not isinstance(node.operand, ast.Constant):
            return node
        try:
            value = _UNARY[type(node.op)](node.operand.value)
        except Exception:
            return node
        return ast.copy_location(ast.Constant(value), node)

    def visit_BinOp(self, node):
        node = self.generic_visit(node)
        a, b = _value(node.left), _value(node.right)
        if a is _NO_VALUE or b is _NO_VALUE:
            return node
        op = type(node.op)
        if _certainly_too_large(op, a, b):
            raise Rejected("'%s' is too large" % ast.unparse(node))
        if not (isinstance(node.left, ast.Constant) and isinstance(node.right, ast.Constant)):
            return node
        try:
            value = _BINARY[op](a, b)
        except Exception:
            # Left to the evaluation, which raises it with its own message.
            return node
        if op in _SIZED and not _within_limits(value):
            raise Rejected("'%s' is too large" % ast.unparse(node))
        return ast.copy_location(ast.Constant(value), node)

    def visit_Call(self, node):
        node = self.generic_visit(node)
        if (isinstance(node.func, ast.Name) and node.func.id in _POW_NAMES
                and len(node.args) == 2 and not node.keywords):
            a, b = _value(node.args[0]), _value(node.args[1])
            if (a is not _NO_VALUE and b is not _NO_VALUE
                    and _certainly_too_large(ast.Pow, a, b)):
                raise Rejected("'%s' is too large" % ast.unparse(node))
        return node


def prepare(text, bound):
    global _pending
    _pending = None
    try:
        tree = ast.parse('res.set(' + text + ')', '<formula>', 'eval')
        call = tree.body
        if not (isinstance(call, ast.Call) and isinstance(call.func, ast.Attribute)
                and isinstance(call.func.value, ast.Name) and call.func.value.id == 'res'
                and call.func.attr == 'set' and len(call.args) == 1 and not call.keywords
                and not isinstance(call.args[0], ast.Starred)):
            raise Rejected('the formula must be one expression')
        call.args[0] = _Checker(frozenset(bound)).visit(call.args[0])
        ast.fix_missing_locations(tree)
        _pending = compile(tree, '<formula>', 'eval')
    except Rejected as error:
        return 'Formula rejected: ' + str(error)
    except SyntaxError as error:
        return 'Formula rejected: ' + (error.msg or 'invalid syntax')
    except (ValueError, TypeError, RecursionError, MemoryError) as error:
        return 'Formula rejected: ' + (str(error) or type(error).__name__)
    return ''


def run():
    global _pending
    code, _pending = _pending, None
    if code is None:
        return
    main = sys.modules['__main__'].__dict__
    scope = {name: value for name, value in main.items()
             if not (name.startswith('__') and name.endswith('__'))
             and not isinstance(value, types.ModuleType)}
    scope['__builtins__'] = _BUILTINS
    eval(code, scope)
)PY";

PythonQtObjectPtr* sGuard = nullptr;

} // namespace

void FormulaEngine::start()
{
    static QMutex startLock;
    QMutexLocker lock(&startLock);
    if (sGuard)
        return;
    PythonQt::init(PythonQt::IgnoreSiteModule | PythonQt::RedirectStdOut, QByteArray());
    PythonQt::self()->registerClass(&MyVectorWrapper::staticMetaObject, nullptr, nullptr, nullptr,
        nullptr, std::numeric_limits<int>::max());
    // Never destroyed: releasing it at exit would need the interpreter lock, which a worker that
    // did not stop may still hold.
    sGuard = new PythonQtObjectPtr(PythonQt::self()->createModuleFromScript(
        QStringLiteral("formula_guard"), QString::fromUtf8(kGuard)));
}

PythonQtObjectPtr& FormulaEngine::guard()
{
    return *sGuard;
}

QMutex& FormulaEngine::evaluationLock()
{
    static QMutex* lock = new QMutex;
    return *lock;
}
