#include "FormulaEngine.h"

#include "MyVectorWrapper.h"
#include "PythonQt.h"

#include <QMetaMethod>
#include <QMutex>
#include <QStringList>
#include <QMutexLocker>

#include <limits>

namespace {

// The formula check. A formula is one expression of the formula language, wrapped as
// "res.set(" + text + ")" and parsed once; that tree is checked against the language, rewritten
// and compiled, so what was checked is exactly what runs. The language is an allow-list:
// - the whole text is one call of res.set with one positional argument and no keywords
//   (a text such as "1), print(2" fails here);
// - names (never one that begins and ends with "__"), numbers, None; a text only as an argument
//   of a call (window names); arithmetic, bitwise, comparison and logical operators, the
//   conditional expression, indexing without slices; calls of named functions without keywords;
//   attributes only where they name a slot of the vector type, or the parts real and imag of a
//   number (the complex spectra of the catalogue);
// - nothing else: no lambda, comprehension, list, tuple, dictionary, set, f-string, slice,
//   assignment, "in", "is" or "@";
// - at most kMaxFormulaLength (65536) characters long, checked before anything parses it: the
//   parser takes some hundreds of bytes per character (a formula of 6 MB took 3.7 GB), and no
//   formula a person writes comes near;
// - nested at most 2000 levels deep (a chain of operators is as deep as it is long): the parser
//   and the compiler recurse per level, the check itself does not;
// - every operator, call, attribute and index runs through a check of its operands at run time:
//   arithmetic only between numbers, vectors and None (no string or sequence arithmetic); an
//   integer result of **, * or << beyond 2**64 refused before it is computed; calls only of the
//   vector type's slots, the scripts' own functions and the allowed builtins (pow and round in
//   checked forms); a text only into a slot, print or a script's function; constant parts are
//   folded at check time through the same checks, so that 2**10**9 is refused before anything
//   runs;
// - the formula sees a copy of the main module's names without names that begin and end with
//   "__" and without modules (a script's "import os" does not reach formulas), and builtins of
//   its own, limited to abs, pow, round, float, int, bool, divmod, len, sum, min, max, print,
//   True, False, None and the exception classes: nothing a formula does changes what the next
//   one sees.
// A rejection quotes at most a short piece of the formula.
const char* const kGuard = R"PY(import ast
import builtins
import math
import operator
import sys
import types

_LIMIT_BITS = 64
_MAX_LENGTH = 0  # FormulaEngine::kMaxFormulaLength, given to setup
_MAX_DEPTH = 2000
_CHECK_RECURSION = 10000
_QUOTE = 40
_MAX_TEXT = 200

_BINARY = {
    ast.Add: '+', ast.Sub: '-', ast.Mult: '*', ast.Div: '/', ast.FloorDiv: '//', ast.Mod: '%',
    ast.Pow: '**', ast.LShift: '<<', ast.RShift: '>>', ast.BitAnd: '&', ast.BitOr: '|',
    ast.BitXor: '^',
}
_OPERATORS = {
    '+': operator.add, '-': operator.sub, '*': operator.mul, '/': operator.truediv,
    '//': operator.floordiv, '%': operator.mod, '**': operator.pow, '<<': operator.lshift,
    '>>': operator.rshift, '&': operator.and_, '|': operator.or_, '^': operator.xor,
}
_UNARY = {
    ast.UAdd: operator.pos, ast.USub: operator.neg, ast.Invert: operator.invert,
    ast.Not: operator.not_,
}
_COMPARISONS = (ast.Eq, ast.NotEq, ast.Lt, ast.LtE, ast.Gt, ast.GtE)
_NUMBERS = (int, float, complex, bool)
_INTEGERS = (int, bool)
_PARTS = ('real', 'imag')
_REFUSED = {
    ast.Lambda: 'lambda', ast.ListComp: 'a comprehension', ast.SetComp: 'a comprehension',
    ast.DictComp: 'a comprehension', ast.GeneratorExp: 'a generator expression',
    ast.List: 'a list', ast.Tuple: 'a tuple', ast.Set: 'a set', ast.Dict: 'a dictionary',
    ast.JoinedStr: 'an f-string', ast.FormattedValue: 'an f-string', ast.Slice: 'a slice',
    ast.Starred: 'a starred argument', ast.NamedExpr: 'an assignment', ast.Await: 'await',
    ast.Yield: 'yield', ast.YieldFrom: 'yield', ast.MatMult: "the operator '@'",
    ast.In: "'in'", ast.NotIn: "'not in'", ast.Is: "'is'", ast.IsNot: "'is not'",
}

_slot_names = frozenset()
_pending = None
_vector = type(None)
_slot = type(None)
_main = None


class Rejected(Exception):
    pass


class FormulaError(ValueError):
    pass


def _quote(text):
    return text if len(text) <= _QUOTE else text[:_QUOTE - 3] + '...'


def _type_name(value):
    return type(value).__name__


def _operand(value):
    return type(value) in _NUMBERS or value is None or isinstance(value, _vector)


def _binary(op, a, b):
    if not (_operand(a) and _operand(b)):
        raise FormulaError("'%s' between %s and %s is not part of the formula language"
                           % (op, _type_name(a), _type_name(b)))
    if type(a) in _INTEGERS and type(b) in _INTEGERS:
        if op == '**':
            large = b > 0 and abs(a) > 1 and (
                b.bit_length() > _LIMIT_BITS or b * math.log2(abs(a)) > _LIMIT_BITS)
        elif op == '*':
            large = a.bit_length() + b.bit_length() > _LIMIT_BITS + 2
        elif op == '<<':
            large = a != 0 and b > 0 and a.bit_length() + b > _LIMIT_BITS + 1
        else:
            large = False
        if large:
            raise FormulaError('the integer %s %s %s would exceed 2**%d'
                               % (_quote(repr(a)), op, _quote(repr(b)), _LIMIT_BITS))
    return _OPERATORS[op](a, b)


def _checked_pow(a, b, modulus=None):
    if modulus is None:
        return _binary('**', a, b)
    if all(type(v) in _INTEGERS for v in (a, b, modulus)):
        if max(abs(a), abs(b), abs(modulus)).bit_length() > _LIMIT_BITS + 1:
            raise FormulaError('pow() of integers beyond 2**%d' % _LIMIT_BITS)
    elif not all(_operand(v) for v in (a, b, modulus)):
        raise FormulaError('pow() of %s is not part of the formula language'
                           % ', '.join(_type_name(v) for v in (a, b, modulus)))
    return builtins.pow(a, b, modulus)


def _checked_round(number, ndigits=None):
    if ndigits is not None and type(ndigits) in _INTEGERS and abs(ndigits) > 1000:
        raise FormulaError('round() to %s digits' % _quote(repr(ndigits)))
    if ndigits is None:
        return builtins.round(number)
    return builtins.round(number, ndigits)


_ALLOWED = {
    'abs': builtins.abs, 'pow': _checked_pow, 'round': _checked_round, 'float': builtins.float,
    'int': builtins.int, 'bool': builtins.bool, 'divmod': builtins.divmod,
    'len': builtins.len, 'sum': builtins.sum, 'min': builtins.min, 'max': builtins.max,
    'print': builtins.print,
}
# The functions a formula may call besides slots and the scripts' functions, by identity: the
# interpreter's own as the alias table or a script may have bound them ("Pow=pow") and their
# checked forms, each mapped to the checked form.
_CALLABLE = {}
for _name, _checked_form in _ALLOWED.items():
    for _function in (getattr(builtins, _name), _checked_form):
        _CALLABLE[id(_function)] = (_function, _checked_form)
_PRINT = builtins.print


def _safe_builtins():
    allowed = dict(_ALLOWED)
    allowed.update({'True': True, 'False': False, 'None': None})
    for name, value in vars(builtins).items():
        if isinstance(value, type) and issubclass(value, BaseException):
            allowed[name] = value
    return allowed


def _call(function, *args):
    texts = True
    if type(function) is _slot:
        pass
    elif type(function) is types.FunctionType and function.__globals__ is _main:
        pass
    else:
        known = _CALLABLE.get(id(function))
        if known is None or known[0] is not function:
            raise FormulaError("%s cannot be called in a formula" % _quote(_type_name(function)))
        function = known[1]
        texts = function is _PRINT
    for arg in args:
        if type(arg) is str and not texts:
            raise FormulaError('a text is no argument of %s'
                               % getattr(function, '__name__', 'this function'))
    return function(*args)


def _attribute(value, name):
    if name in _PARTS:
        if type(value) in _NUMBERS:
            return getattr(value, name)
    elif isinstance(value, _vector):
        return getattr(value, name)
    raise FormulaError("%s has no attribute '%s' in the formula language"
                       % (_type_name(value), name))


def _item(value, index):
    if not (isinstance(value, _vector) or type(value) in (list, tuple)):
        raise FormulaError('%s cannot be indexed in a formula' % _type_name(value))
    if not (type(index) in (int, float, bool) or isinstance(index, _vector)):
        raise FormulaError('%s is no index in a formula' % _type_name(index))
    return value[index]


_HELPERS = {
    '__formula_binary__': _binary, '__formula_call__': _call,
    '__formula_attribute__': _attribute, '__formula_item__': _item,
}


def _helper(name, args, node):
    call = ast.Call(ast.Name(name, ast.Load()), args, [])
    return ast.copy_location(call, node)


def _describe(node):
    return _REFUSED.get(type(node), type(node).__name__)


def _check(node, parent):
    """Raises Rejected unless node may stand where it stands."""
    if isinstance(node, (ast.expr_context, ast.boolop, ast.unaryop)):
        return
    if isinstance(node, ast.operator):
        if type(node) not in _BINARY:
            raise Rejected('%s is not allowed' % _describe(node))
        return
    if isinstance(node, ast.cmpop):
        if not isinstance(node, _COMPARISONS):
            raise Rejected('%s is not allowed' % _describe(node))
        return
    if isinstance(node, ast.Name):
        if node.id.startswith('__') and node.id.endswith('__'):
            raise Rejected("the name '%s' is not allowed" % _quote(node.id))
    elif isinstance(node, ast.Attribute):
        if node.attr not in _slot_names and node.attr not in _PARTS:
            raise Rejected("the attribute '%s' is not allowed" % _quote(node.attr))
    elif isinstance(node, ast.Constant):
        value = node.value
        if type(value) is str:
            if not (isinstance(parent, ast.Call) and any(arg is node for arg in parent.args)):
                raise Rejected('the text %s is not allowed here: texts are arguments of '
                               'functions only' % _quote(repr(value)))
        elif not (type(value) in _NUMBERS or value is None):
            raise Rejected('the constant %s is not allowed' % _quote(repr(value)))
    elif isinstance(node, ast.Call):
        if node.keywords:
            raise Rejected('a keyword argument is not allowed')
        if not isinstance(node.func, (ast.Name, ast.Attribute)):
            raise Rejected('only named functions may be called')
    elif isinstance(node, ast.Subscript):
        if isinstance(node.slice, ast.Slice):
            raise Rejected('a slice is not allowed')
    elif not isinstance(node, (ast.BinOp, ast.UnaryOp, ast.BoolOp, ast.Compare, ast.IfExp)):
        raise Rejected('%s is not allowed' % _describe(node))


def _constant(node):
    return isinstance(node, ast.Constant) and type(node.value) in _NUMBERS


def _rewrite(node):
    """node with its children rewritten already: the form that runs."""
    if isinstance(node, ast.BinOp):
        op = _BINARY[type(node.op)]
        if _constant(node.left) and _constant(node.right):
            try:
                value = _binary(op, node.left.value, node.right.value)
            except FormulaError:
                raise Rejected("'%s' is too large"
                               % _quote('%r %s %r' % (node.left.value, op, node.right.value)))
            except Exception:
                # Left to the evaluation, which raises it with its own message.
                value = None
            else:
                return ast.copy_location(ast.Constant(value), node)
        return _helper('__formula_binary__', [ast.Constant(op), node.left, node.right], node)
    if isinstance(node, ast.UnaryOp) and _constant(node.operand):
        try:
            value = _UNARY[type(node.op)](node.operand.value)
        except Exception:
            return node
        return ast.copy_location(ast.Constant(value), node)
    if isinstance(node, ast.Attribute):
        return _helper('__formula_attribute__', [node.value, ast.Constant(node.attr)], node)
    if isinstance(node, ast.Subscript):
        return _helper('__formula_item__', [node.value, node.slice], node)
    if isinstance(node, ast.Call):
        return _helper('__formula_call__', [node.func] + node.args, node)
    return node


def _checked(root):
    """root checked and rewritten, without recursion: formulas may be long."""
    order = []
    stack = [(root, None, None, None, 1)]
    while stack:
        node, parent, field, index, depth = stack.pop()
        if depth > _MAX_DEPTH:
            raise Rejected('the formula is nested more than %d levels deep' % _MAX_DEPTH)
        _check(node, parent)
        order.append((node, parent, field, index))
        for name, value in ast.iter_fields(node):
            if isinstance(value, ast.AST):
                stack.append((value, node, name, None, depth + 1))
            elif isinstance(value, list):
                for i, item in enumerate(value):
                    if isinstance(item, ast.AST):
                        stack.append((item, node, name, i, depth + 1))
    result = root
    # Children come after their parent in order: backwards, every node is rewritten after its
    # children and then put in its parent's place.
    for node, parent, field, index in reversed(order):
        new = _rewrite(node)
        if parent is None:
            result = new
        elif new is not node:
            if index is None:
                setattr(parent, field, new)
            else:
                getattr(parent, field)[index] = new
    return result


def setup(slot_names, max_length):
    global _slot_names, _MAX_LENGTH
    _MAX_LENGTH = max_length
    _slot_names = frozenset(name for name in slot_names if not name.startswith('_'))


def _rejection(text):
    text = 'Formula rejected: ' + text
    return text if len(text) <= _MAX_TEXT else text[:_MAX_TEXT - 3] + '...'


def prepare(text):
    global _pending
    _pending = None
    if len(text) > _MAX_LENGTH:
        return _rejection('the formula is %d characters long, more than %d'
                          % (len(text), _MAX_LENGTH))
    limit = sys.getrecursionlimit()
    # The parser and the compiler recurse once per level of nesting (a chain of a thousand
    # operators is a thousand levels); the check itself does not.
    sys.setrecursionlimit(max(limit, _CHECK_RECURSION))
    try:
        tree = ast.parse('res.set(' + text + ')', '<formula>', 'eval')
        call = tree.body
        if not (isinstance(call, ast.Call) and isinstance(call.func, ast.Attribute)
                and isinstance(call.func.value, ast.Name) and call.func.value.id == 'res'
                and call.func.attr == 'set' and len(call.args) == 1 and not call.keywords
                and not isinstance(call.args[0], ast.Starred)):
            raise Rejected('the formula must be one expression')
        call.args[0] = _checked(call.args[0])
        ast.fix_missing_locations(tree)
        _pending = compile(tree, '<formula>', 'eval')
    except Rejected as error:
        return _rejection(str(error))
    except SyntaxError as error:
        return _rejection(error.msg or 'invalid syntax')
    except (RecursionError, MemoryError):
        return _rejection('the formula is nested too deeply')
    except (ValueError, TypeError, OverflowError) as error:
        return _rejection(str(error) or type(error).__name__)
    finally:
        sys.setrecursionlimit(limit)
    return ''


def run():
    global _pending, _vector, _slot, _main
    code, _pending = _pending, None
    if code is None:
        return
    main = sys.modules['__main__'].__dict__
    res = main['res']
    _vector = type(res)
    _slot = type(res.set)
    _main = main
    scope = {name: value for name, value in main.items()
             if not (name.startswith('__') and name.endswith('__'))
             and not isinstance(value, types.ModuleType)}
    scope.update(_HELPERS)
    # Its own builtins for every evaluation: nothing one formula does reaches the next.
    scope['__builtins__'] = _safe_builtins()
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
    // The attributes a formula may name: the vector type's slots.
    QStringList slotNames;
    const QMetaObject& meta = MyVectorWrapper::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public)
            slotNames << QString::fromLatin1(method.name());
    }
    slotNames.removeDuplicates();
    sGuard->call(QStringLiteral("setup"), { QVariant(slotNames), QVariant(kMaxFormulaLength) });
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
