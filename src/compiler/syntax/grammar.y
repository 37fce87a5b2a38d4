/* The syntax of QAL2. The order of the tokens fixes their codes, which the parse tree and its listings
   use as operator codes. Symbols, nodes and literals belong to pools, so error recovery can drop them. */

%require "3.8"
%expect 0
%define parse.trace

%code requires {
#include <cstdint>
#include <string>

class caseClause;
class ClassSymbol;
class exprList;
class exprNode;
class FunctionSymbol;
class parseNode;
class sendStatement;
class Symbol;
class ZEMtype;

namespace orbel {
class Declarations;
}
}

%code {
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "compiler/diagnostics.h"
#include "compiler/syntax/Declarations.h"
#include "compiler/syntax/expression_actions.h"
#include "compiler/syntax/scanner.h"
#include "compiler/tree/fold_constants.h"
#include "compiler/tree/statements.h"

using namespace orbel;

static void yyerror(Declarations& /*declare*/, const char* text) { reportParseError(text); }

/// Writes the parser's trace as the automaton words it, but for the line that reports a token: it starts
/// with "Reading a token: " and goes on with the token.
[[gnu::format(printf, 2, 3)]] static int traceParse(FILE* stream, const char* format, ...) {
  if (std::string_view(format) == "Reading a token\n") return std::fputs("Reading a token: ", stream);
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vfprintf(stream, format, arguments);
  va_end(arguments);
  return written;
}
#define YYFPRINTF traceParse
}

%parse-param {orbel::Declarations& declare}

%union {
  const std::string* text;
  const ZEMtype* value;
  uint32_t word;
  bool flag;
  Symbol* symbol;
  ClassSymbol* className;
  FunctionSymbol* function;
  parseNode* node;
  exprNode* expression;
  exprList* list;
  caseClause* clause;
  sendStatement* send;
}

%token ALIAS BREAK CALL CASE CLASS CONST_KEYWORD CONTINUE DEFAULT DO ENUM EXTERN EXIT FOR FROM GLOBAL IF
%token IMPLICIT IN_KEYWORD OPTIONAL_KEYWORD RETURN SEND SIGNED STRUCT SWITCH TO UNIQUE UNSIGNED VOLATILE WHILE
%token EQUALS ASSIGNMENT NOT_EQUALS LESS_THAN_EQUALS LESS_THAN GREATER_THAN_EQUALS GREATER_THAN
%token PERIOD COMMA COLON SEMICOLON LEFT_BRACE RIGHT_BRACE LEFT_BRACKET RIGHT_BRACKET LEFT_PAREN RIGHT_PAREN
%token PLUS_EQUALS MINUS_EQUALS TIMES_EQUALS DIVIDE_EQUALS MOD_EQUALS
%token LOGICAL_AND_EQUALS LOGICAL_OR_EQUALS LOGICAL_XOR_EQUALS COMPLEMENT
%token ANY ARRAY ASSOC DOUBLE_KEYWORD FLOAT_KEYWORD FIXED_KEYWORD INT8_KEYWORD INT16_KEYWORD INT32_KEYWORD
%token INT64_KEYWORD UINT32_KEYWORD UINT64_KEYWORD UINT16_KEYWORD UINT8_KEYWORD NLM OID SET STRING
%token <text> VAR_NAME STRING_CONSTANT
%token <value> INTEGER_CONSTANT REAL_CONSTANT FIXED_CONSTANT
%token LINE_COMMENT BLOCK_COMMENT
%token <text> DOCUMENTATION_BLOCK
%token LOWER_THAN_ANY_OPERATOR OR AND PLUS MINUS TIMES DIVIDE MOD LOGICAL_OR LOGICAL_XOR LOGICAL_AND
%token LOWER_THAN_LEFT_PAREN LOWER_THAN_ELSE ELSE NOT UMINUS LOWER_THAN_DO HIGHER_THAN_DO

/* Lowest first. The bitwise operators bind tighter than the arithmetic ones. */
%precedence LOWER_THAN_ANY_OPERATOR
%left OR
%left AND
%nonassoc EQUALS NOT_EQUALS LESS_THAN LESS_THAN_EQUALS GREATER_THAN GREATER_THAN_EQUALS
%left PLUS MINUS
%left TIMES DIVIDE MOD
%left LOGICAL_OR LOGICAL_XOR
%left LOGICAL_AND
%precedence LOWER_THAN_LEFT_PAREN
%precedence LEFT_PAREN
%precedence LOWER_THAN_ELSE
%precedence ELSE
%precedence NOT UMINUS

%type <text> linkageSpec string
%type <value> constant number
%type <word> typeName typeModifierList optionalTypeKeyword version
%type <flag> uniqueQualifier
%type <symbol> identifier optIdentifier optionalLabel globalBlockName identifierList
%type <symbol> argumentPrototype argumentListPrototype functionPrototypeList classNameList
%type <className> className
%type <function> functionPrototype
%type <node> methodBody statementBlock statementList terminatedStatement basicStatement complexStatement doClause
%type <expression> loadedExpression expressionList fromClause timeoutClause optimizedExpr expression
%type <expression> functionCall lvalue
%type <list> messageArguments mandatoryMessageArguments
%type <clause> caseStatementList caseStatement
%type <send> sendStatement

%%

file
  : %empty
  | file_block_list
  ;

file_block_list
  : file_block
  | file_block_list file_block
  ;

file_block
  : global_block optSemicolon
  | implicit_block optSemicolon
  | extern_block optSemicolon
  | function_block optSemicolon
  | class_block optSemicolon
  | method_block
  ;

optSemicolon
  : %empty
  | SEMICOLON
  ;

/* The scopes of global and implicit blocks stay open, so all that follows sees their names. */

global_block
  : GLOBAL globalBlockName { openScope($2, ScopeKind::NameSpace, TypeModifier::GlobalVariable); }
    variableDeclarationList RIGHT_BRACE
  ;

globalBlockName
  : LEFT_BRACE { $$ = newSymbol(""); }
  | identifier LEFT_BRACE { $$ = $1; }
  ;

implicit_block
  : IMPLICIT LEFT_BRACE { declare.beginImplicitBlock(); } variableDeclarationList RIGHT_BRACE
  ;

extern_block
  : EXTERN linkageSpec functionPrototypeList SEMICOLON { applyLinkage($2 ? *$2 : "", $3); }
  ;

linkageSpec
  : %empty { $$ = nullptr; }
  | string
  ;

functionPrototypeList
  : functionPrototype { $$ = $1; }
  | functionPrototypeList COMMA functionPrototype { $$ = appendSymbol($1, $3); }
  ;

functionPrototype
  : typeName identifier LEFT_PAREN { declare.beginPrototype(); } argumentListPrototype RIGHT_PAREN
    { $$ = declare.prototype($1, *$2, $5); }
  | typeName identifier LEFT_PAREN PERIOD PERIOD PERIOD RIGHT_PAREN
    { $$ = declare.prototype($1, *$2, nullptr); $$->varArgs = true; }
  ;

argumentListPrototype
  : %empty { $$ = nullptr; }
  | argumentPrototype
  | argumentListPrototype COMMA argumentPrototype { $$ = appendSymbol($1, $3); }
  ;

argumentPrototype
  : typeModifierList typeName optionalLabel { $$ = declare.argument($1 | $2, $3); }
  | typeModifierList STRUCT identifier optionalLabel { $$ = declare.argument($1 | ZEM_ARRAY, $4); }
  ;

typeModifierList
  : %empty { $$ = 0; }
  | typeModifierList optionalTypeKeyword { $$ = $1 | $2; }
  ;

optionalTypeKeyword
  : OPTIONAL_KEYWORD { $$ = kOptionalBit; }
  | VOLATILE { $$ = kVolatileBit; }
  ;

optionalLabel
  : %empty { $$ = declare.unnamedArgument(); }
  | identifier
  ;

variableDeclarationList
  : variableDeclaration SEMICOLON
  | variableDeclarationList variableDeclaration SEMICOLON
  | DOCUMENTATION_BLOCK { currentScope->documentation = *$1; }
  | variableDeclarationList DOCUMENTATION_BLOCK { currentScope->documentation = *$2; }
  ;

variableDeclaration
  : typeName identifierList { declareVariables($1, $2); }
  | CONST_KEYWORD typeName identifier ASSIGNMENT optimizedExpr { declare.namedConstant($2, *$3, *$5); }
  | ENUM optIdentifier LEFT_BRACE { declare.beginEnumeration(); } enumList RIGHT_BRACE
  | ENUM SET optIdentifier LEFT_BRACE { declare.beginEnumerationSet(); } enumBitsList RIGHT_BRACE
  | STRUCT identifier { declare.nameStruct($2); } structDef identifierList { declareVariables(ZEM_ARRAY, $5); }
  ;

structDef
  : %empty
  | LEFT_BRACE <flag>{ $$ = declare.beginStructBody(); } variableDeclarationList RIGHT_BRACE
    { if ($2) closeScope(); }
  ;

optIdentifier
  : %empty { $$ = nullptr; }
  | identifier
  ;

enumList
  : enumItem
  | enumList COMMA enumItem
  ;

enumItem
  : identifier { declare.enumItem(*$1); }
  | identifier ASSIGNMENT INTEGER_CONSTANT { declare.enumItem(*$1, *$3); }
  ;

enumBitsList
  : enumBitsItem
  | enumBitsList COMMA enumBitsItem
  ;

enumBitsItem
  : identifier { declare.enumBit(*$1); }
  ;

identifierList
  : identifier
  | identifierList COMMA identifier { $$ = appendSymbol($1, $3); }
  ;

typeName
  : ANY { $$ = ZEM_ANY; }
  | ARRAY { $$ = ZEM_ARRAY; }
  | ASSOC { $$ = ZEM_ASSOC; }
  | FLOAT_KEYWORD { $$ = ZEM_FLOAT; }
  | DOUBLE_KEYWORD { $$ = ZEM_DOUBLE; }
  | FIXED_KEYWORD { $$ = ZEM_FIXED; }
  | INT64_KEYWORD { $$ = ZEM_INT64; }
  | INT32_KEYWORD { $$ = ZEM_INT32; }
  | UINT64_KEYWORD { $$ = ZEM_UINT64; }
  | UINT32_KEYWORD { $$ = ZEM_UINT32; }
  | UINT16_KEYWORD { $$ = ZEM_UINT16; }
  | UINT8_KEYWORD { $$ = ZEM_UINT8; }
  | UNSIGNED INT64_KEYWORD { $$ = ZEM_UINT64; }
  | UNSIGNED INT32_KEYWORD { $$ = ZEM_UINT32; }
  | SIGNED INT64_KEYWORD { $$ = ZEM_INT64; }
  | SIGNED INT32_KEYWORD { $$ = ZEM_INT32; }
  | NLM { $$ = ZEM_NLM; }
  | OID { $$ = ZEM_OID; }
  | SET { $$ = ZEM_SET; }
  | STRING { $$ = ZEM_STRING; }
  ;

/* The identifier before FROM, by convention "inherits", is not examined. */
class_block
  : uniqueQualifier CLASS className LEFT_BRACE { declare.beginClass($3, $1); }
    instanceVariableList RIGHT_BRACE identifier FROM classNameList SEMICOLON { declare.endClass($3, $10); }
  ;

uniqueQualifier
  : %empty { $$ = false; }
  | UNIQUE { $$ = true; }
  ;

instanceVariableList
  : %empty
  | variableDeclarationList
  ;

classNameList
  : className { $$ = $1; }
  | classNameList COMMA className { $$ = appendSymbol($1, $3); }
  ;

className
  : identifier version { $$ = newSymbol<ClassSymbol>("", $1->name, $2); }
  | identifier PERIOD identifier version { $$ = newSymbol<ClassSymbol>($1->name, $3->name, $4); }
  ;

version
  : %empty { $$ = 0; }
  | LEFT_PAREN INTEGER_CONSTANT RIGHT_PAREN { $$ = $2->toNumber<uint32_t>(); }
  ;

function_block
  : functionHeader methodBody { declare.endFunction($2); }
  ;

method_block
  : methodHeader methodBody optSemicolon { declare.endMethod($2); }
  | methodHeader ALIAS FOR identifier optSemicolon { declare.alias(*$4); } optDoc { closeScope(); }
  ;

optDoc
  : %empty
  | DOCUMENTATION_BLOCK { currentScope->documentation = *$1; }
  ;

functionHeader
  : typeName identifier LEFT_PAREN <function>{ $$ = declare.beginFunction($1, *$2); }
    argumentListPrototype RIGHT_PAREN { declare.functionHeader($4, $5); }
  ;

methodHeader
  : className COLON identifier LEFT_PAREN { declare.beginMethod(*$1, *$3); }
    argumentListPrototype RIGHT_PAREN uniqueQualifier { declare.methodHeader($6, $8); }
  ;

methodBody
  : statementBlock
  ;

statementBlock
  : LEFT_BRACE statementList RIGHT_BRACE { $$ = newNode<blockBoundary>($2, "Top of Statement Block", $2); }
  | LEFT_BRACE RIGHT_BRACE { $$ = newNode<blockBoundary>(nullptr, "Null Statement Block"); }
  ;

statementList
  : terminatedStatement
  | statementList terminatedStatement { $$ = sequence($1, $2); }
  ;

terminatedStatement
  : statementBlock
  | basicStatement SEMICOLON { $$ = $1; }
  | SEMICOLON { $$ = nullptr; }
  | complexStatement
  | DOCUMENTATION_BLOCK { currentScope->documentation = *$1; $$ = nullptr; }
  | error SEMICOLON { declare.abandonStatement(); yyclearin; yyerrok; $$ = nullptr; }
  ;

basicStatement
  : variableDeclaration { $$ = nullptr; }
  | typeName identifier ASSIGNMENT { declareVariables($1, $2); } optimizedExpr
    { $$ = newNode<storeOperation>(referenceIdentifier(*$2), $5); }
  | typeName identifier ASSIGNMENT { declareVariables($1, $2); declare.replyExpected = true; } sendStatement
    { $$ = newNode<rpcSend>(referenceIdentifier(*$2), $5); }
  | lvalue ASSIGNMENT { declare.replyExpected = true; } sendStatement
    { $$ = newNode<rpcSend>(requireVariable($1), $4); }
  | sendStatement { $$ = $1; }
  | optimizedExpr { $$ = $1; }
  | BREAK { $$ = newNode<breakStatement>(); }
  | CONTINUE { $$ = newNode<continueStatement>(); }
  | EXIT { $$ = newNode<exitStatement>(); }
  | RETURN LEFT_PAREN optimizedExpr RIGHT_PAREN { $$ = newNode<retStatement>($3); }
  ;

complexStatement
  : DO statementBlock WHILE LEFT_PAREN optimizedExpr RIGHT_PAREN SEMICOLON { $$ = newNode<doLoop>($5, $2); }
  | WHILE LEFT_PAREN optimizedExpr RIGHT_PAREN terminatedStatement { $$ = newNode<whileLoop>($3, $5); }
  | IF LEFT_PAREN optimizedExpr RIGHT_PAREN terminatedStatement %prec LOWER_THAN_ELSE
    { $$ = newNode<ifStatement>($3, $5, nullptr); }
  | IF LEFT_PAREN optimizedExpr RIGHT_PAREN terminatedStatement ELSE terminatedStatement
    { $$ = newNode<ifStatement>($3, $5, $7); }
  | FOR lvalue IN_KEYWORD optimizedExpr doClause
    { $$ = newNode<forLoopOverSet>(requireVariable($2), storeInTemporary($4), $5); }
  | FOR LEFT_PAREN optimizedExpr SEMICOLON optimizedExpr SEMICOLON optimizedExpr RIGHT_PAREN terminatedStatement
    { $$ = newNode<cStyleForLoop>($3, $5, $7, $9); }
  | SWITCH LEFT_PAREN optimizedExpr RIGHT_PAREN LEFT_BRACE caseStatementList RIGHT_BRACE
    { $$ = newNode<switchStatement>($3, $6); }
  ;

doClause
  : DO terminatedStatement { $$ = $2; }
  ;

loadedExpression
  : optimizedExpr { $$ = storeInTemporary($1); }
  ;

sendStatement
  : SEND optimizedExpr messageArguments TO optimizedExpr fromClause timeoutClause
    { $$ = newNode<sendStatement>($2, $3, $5, $6, $7); }
  ;

messageArguments
  : %empty { $$ = newNode<exprList>(nullptr, true); }
  | LEFT_PAREN RIGHT_PAREN { $$ = newNode<exprList>(nullptr, true); }
  | LEFT_PAREN expressionList RIGHT_PAREN { $$ = newNode<exprList>($2, true); }
  ;

mandatoryMessageArguments
  : LEFT_PAREN RIGHT_PAREN { $$ = newNode<exprList>(nullptr, true); }
  | LEFT_PAREN expressionList RIGHT_PAREN { $$ = newNode<exprList>($2, true); }
  ;

expressionList
  : loadedExpression
  | expressionList COMMA loadedExpression { $$ = newNode<exprNode>(kArgumentPair, $1, $3); }
  ;

fromClause
  : %empty { $$ = defaultSender(declare.replyExpected); declare.replyExpected = false; }
  | FROM optimizedExpr { $$ = $2; declare.replyExpected = false; }
  ;

timeoutClause
  : %empty { $$ = defaultTimeout(); }
  | IN_KEYWORD optimizedExpr { $$ = $2; }
  ;

caseStatementList
  : caseStatement
  | caseStatementList caseStatement { $2->left = $1; $$ = $2; }
  ;

caseStatement
  : CASE optimizedExpr COLON statementList { $$ = newNode<caseClause>($2, $4); }
  | DEFAULT COLON statementList { $$ = newNode<caseClause>(nullptr, $3); }
  ;

optimizedExpr
  : expression %prec LOWER_THAN_ANY_OPERATOR { $$ = foldConstants($1); }
  ;

expression
  : expression PLUS expression { $$ = operation(PLUS, $1, $3); }
  | expression MINUS expression { $$ = operation(MINUS, $1, $3); }
  | expression DIVIDE expression { $$ = operation(DIVIDE, $1, $3); }
  | expression TIMES expression { $$ = operation(TIMES, $1, $3); }
  | expression MOD expression { $$ = operation(MOD, $1, $3); }
  | expression AND expression { $$ = operation(AND, $1, $3); }
  | expression OR expression { $$ = operation(OR, $1, $3); }
  | expression LOGICAL_XOR expression { $$ = operation(LOGICAL_XOR, $1, $3); }
  | expression LOGICAL_AND expression { $$ = operation(LOGICAL_AND, $1, $3); }
  | expression LOGICAL_OR expression { $$ = operation(LOGICAL_OR, $1, $3); }
  | expression EQUALS expression { $$ = operation(EQUALS, $1, $3); }
  | expression NOT_EQUALS expression { $$ = operation(NOT_EQUALS, $1, $3); }
  | expression LESS_THAN expression { $$ = operation(LESS_THAN, $1, $3); }
  | expression LESS_THAN_EQUALS expression { $$ = operation(LESS_THAN_EQUALS, $1, $3); }
  | expression GREATER_THAN expression { $$ = operation(GREATER_THAN, $1, $3); }
  | expression GREATER_THAN_EQUALS expression { $$ = operation(GREATER_THAN_EQUALS, $1, $3); }
  | MINUS expression %prec UMINUS { $$ = operation(UMINUS, $2); }
  | NOT expression { $$ = operation(NOT, $2); }
  | LEFT_PAREN expression RIGHT_PAREN { $$ = $2; }
  | LEFT_BRACE expressionList RIGHT_BRACE { $$ = newNode<exprList>($2, true); }
  | constant { $$ = newNode<loadConstant>(*$1); }
  | lvalue { $$ = requireVariable($1); makeReadOnly($$); }
  | lvalue ASSIGNMENT optimizedExpr { $$ = assignment(ASSIGNMENT, $1, $3); }
  | lvalue PLUS_EQUALS optimizedExpr { $$ = assignment(PLUS_EQUALS, $1, $3); }
  | lvalue MINUS_EQUALS optimizedExpr { $$ = assignment(MINUS_EQUALS, $1, $3); }
  | lvalue TIMES_EQUALS optimizedExpr { $$ = assignment(TIMES_EQUALS, $1, $3); }
  | lvalue DIVIDE_EQUALS optimizedExpr { $$ = assignment(DIVIDE_EQUALS, $1, $3); }
  | lvalue MOD_EQUALS optimizedExpr { $$ = assignment(MOD_EQUALS, $1, $3); }
  | lvalue LOGICAL_AND_EQUALS optimizedExpr { $$ = assignment(LOGICAL_AND_EQUALS, $1, $3); }
  | lvalue LOGICAL_OR_EQUALS optimizedExpr { $$ = assignment(LOGICAL_OR_EQUALS, $1, $3); }
  | lvalue LOGICAL_XOR_EQUALS optimizedExpr { $$ = assignment(LOGICAL_XOR_EQUALS, $1, $3); }
  | CALL optimizedExpr mandatoryMessageArguments { $$ = newNode<callStatement>($2, $3); }
  | functionCall
  ;

functionCall
  : identifier LEFT_PAREN expressionList RIGHT_PAREN { $$ = callFunctionByName(*$1, newNode<exprList>($3, false)); }
  | identifier LEFT_PAREN RIGHT_PAREN { $$ = callFunctionByName(*$1, newNode<exprList>(nullptr, false)); }
  ;

lvalue
  : identifier %prec LOWER_THAN_LEFT_PAREN { $$ = referenceIdentifier(*$1); }
  | lvalue LEFT_BRACKET optimizedExpr RIGHT_BRACKET { $$ = newNode<subscriptArray>($1, $3); }
  | lvalue PERIOD identifier { $$ = memberAccess($1, $3->name); }
  ;

identifier
  : VAR_NAME { $$ = newSymbol(*$1); }
  ;

constant
  : string { $$ = keepLiteral(*$1); }
  | number
  | typeName { $$ = keepLiteral($1); }
  ;

string
  : STRING_CONSTANT
  ;

number
  : INTEGER_CONSTANT
  | REAL_CONSTANT
  | FIXED_CONSTANT
  ;
