/* Attribute/value text. Every text ends its parse in the result of `line`; an error production keeps a
   malformed assignment as a node and lets the parse go on with the token that caused the error. */

%require "3.8"
%expect 0
%define api.prefix {attrval}
%define api.pure full
%define parse.error verbose

%code requires {
#include <string>

#include "tools/pairscan/AttrValNode.h"

namespace orbel {
class AttrValParser;
}
}

%code {
#include <cstdio>

#include "tools/pairscan/AttrValParser.h"

using orbel::AttrValParser;

namespace {

constexpr size_t kMaxSubscriptedNameLength = 255;

int attrvallex(ATTRVALSTYPE* value, AttrValParser& parser) { return parser.nextToken(&value->text); }

void attrvalerror(AttrValParser& parser, const char* message) { parser.syntaxError(message); }

AttrValNode* valueNode(std::string* name, std::string value) { return new AttrValNode(std::move(*name), std::move(value)); }

}  // namespace

/* A token that failed right after a recovery is dropped; the end of the text cannot be, so the parse
   gives up there. */
#define RECOVER(parser, kept)                                      \
  do {                                                             \
    yyerrok;                                                       \
    const auto step = (parser).recover();                          \
    if (step == AttrValParser::Recovery::kAbort) YYABORT;          \
    (kept) = step == AttrValParser::Recovery::kKeep;               \
    if (!(kept)) yyclearin;                                        \
  } while (false)
}

%parse-param {orbel::AttrValParser& parser}
%lex-param {orbel::AttrValParser& parser}

%union {
  std::string* text;
  AttrValNode* node;
  AttrValChain chain;
  int level;
}

%token END_OF_TEXT 0 "$end"
%token EQUALS LEFT_BRACE RIGHT_BRACE LEFT_BRACKET RIGHT_BRACKET
%token <text> VAR_NAME INT_VALUE FLOAT_VALUE STRING_CONSTANT

%type <chain> attributeValueList
%type <node> attributeValue complexContent structDefinition setOfAttributes
%type <text> variableName value
%type <level> enterLevel

/* Token texts belong to the scanner; nodes and open levels must be let go when recovery drops them. */
%destructor { freeNodeTree($$); } <node>
%destructor { freeNodeTree($$.head); } <chain>
%destructor { parser.leaveLevel($$); } <level>

%%

line
  : attributeValueList { parser.setResult($1.head); }
  ;

attributeValueList
  : attributeValue { $$ = AttrValChain{nullptr, nullptr}; $$.append($1); }
  | attributeValueList attributeValue { $$ = $1; $$.append($2); }
  ;

attributeValue
  : LEFT_BRACKET enterLevel variableName EQUALS setOfAttributes RIGHT_BRACKET {
      parser.leaveLevel($2);
      $$ = new AttrValNode(std::string(), std::nullopt, new AttrValNode(std::move(*$3), std::nullopt, $5));
    }
  | variableName EQUALS complexContent { $$ = new AttrValNode(std::move(*$1), std::nullopt, $3); }
  | variableName EQUALS value { $$ = valueNode($1, std::move(*$3)); }
  | variableName EQUALS error {
      [[maybe_unused]] bool kept;
      RECOVER(parser, kept);
      $$ = valueNode($1, "VAR_PARSE_ERROR");
    }
  | error {
      bool kept;
      RECOVER(parser, kept);
      $$ = kept ? new AttrValNode("PARSE_ERROR", "PARSE_ERROR") : nullptr;
    }
  ;

complexContent
  : structDefinition
  | setOfAttributes
  ;

structDefinition
  : LEFT_BRACKET enterLevel variableName EQUALS setOfAttributes RIGHT_BRACKET {
      parser.leaveLevel($2);
      $$ = new AttrValNode(std::move(*$3), std::nullopt, $5);
    }
  ;

setOfAttributes
  : LEFT_BRACE enterLevel attributeValueList RIGHT_BRACE { parser.leaveLevel($2); $$ = $3.head; }
  | LEFT_BRACE RIGHT_BRACE { $$ = new AttrValNode(); }
  ;

enterLevel
  : %empty { if (!parser.enterLevel()) YYNOMEM; $$ = 0; }
  ;

variableName
  : VAR_NAME
  | VAR_NAME LEFT_BRACKET value RIGHT_BRACKET {
      $$ = $1;
      $$->append("[").append(*$3).append("]");
      if ($$->size() > kMaxSubscriptedNameLength) $$->resize(kMaxSubscriptedNameLength);
    }
  ;

value
  : INT_VALUE
  | FLOAT_VALUE
  | STRING_CONSTANT
  | VAR_NAME
  ;

%%
