/* The grammar of definition records and their formulas.
 *
 * The rules keep their order: where the grammar is ambiguous, bison's choices
 * are the ones wanted.  A shift wins over a reduce (records and required
 * scalars simply follow one another), and of two reductions the earlier rule
 * wins: an integer or a real that begins an index expression belongs to the
 * I family, so x[5] and x[5+I] are I expressions and x[2+T] is an error.
 *
 * The build pins the number of conflicts (3 shift/reduce, 36 reduce/reduce):
 * a change to the grammar that adds or removes one fails the build.  %expect
 * cannot do this here, since bison accepts no reduce/reduce conflict next to
 * it outside GLR parsers. */

%code requires {
#include "formula_actions.h"
}

%{
#include "formula_actions.h"

/* The state stack starts at 200 entries and doubles up to 10000. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

int formula_lex(void);
void formula_error(const char* message);
%}

%define api.prefix {formula_}
%define api.value.type {FormulaToken}
%define parse.error simple


%token NAME_OPEN 258
%token QUOTED 259
%token INTEGER 260
%token REAL 261
%token SIN 262
%token COS 263
%token TAN 264
%token ASIN 265
%token ACOS 266
%token ATAN 267
%token MAX 268
%token MIN 269
%token SUM 270
%token AVG 271
%token LOG10 272
%token LN 273
%token SQRT 274
%token IDX_T 275
%token IDX_T1 276
%token IDX_TN 277
%token IDX_I 278
%token IDX_I1 279
%token IDX_IN 280
%token IDX_J 281
%token IDX_J1 282
%token IDX_JN 283
%token IDX_K 284
%token IDX_K1 285
%token IDX_KN 286
%token RANGE 287
%token KW_NAME 288
%token KW_UNITS 289
%token KW_COMMENT 290
%token KW_RSCALAR 291
%token KW_NUMRSCALARS 292
%token KW_START_FILE 293
%token KW_END_FILE 294
%token REC_BEGIN 295
%token REC_END 296
%token FUNC_BEGIN 297
%token FUNC_END 298
%token UMINUS 299

%left '+' '-'
%left '*' '/'
%left '^'
%precedence UMINUS

%start definitions

%%

definitions
    : definition definitions
    | %empty
    ;

definition
    : vector_def {}
    | scalar_def {}
    ;

vector_def
    : REC_BEGIN name_field units_field comment_field scalar_ref scalar_ref REC_END
    | REC_BEGIN name_field units_field comment_field scalar_ref scalar_ref scalar_ref REC_END
    ;

scalar_def
    : REC_BEGIN name_field units_field comment_field rscalar_part function_part REC_END
    | scalar_def scalar_def
    ;

name_field
    : KW_NAME '=' NAME_OPEN { FormulaName($3.text); }
    ;

units_field
    : KW_UNITS '=' QUOTED { FormulaUnits($3.text); }
    ;

comment_field
    : KW_COMMENT '=' QUOTED { FormulaComment($3.text); }
    ;

rscalar_part
    : numrscalars_field
    | numrscalars_field rscalar_fields
    ;

numrscalars_field
    : KW_NUMRSCALARS '=' INTEGER { FormulaRequiredCount($3.text); }
    ;

rscalar_fields
    : KW_RSCALAR '=' QUOTED { FormulaRequiredScalar($3.text); }
    | rscalar_fields rscalar_fields
    ;

function_part
    : FUNC_BEGIN expr FUNC_END { FormulaFunctionEnd(); }
    ;

expr
    : expr '+' expr { FormulaOperator(1); }
    | expr '-' expr { FormulaOperator(2); }
    | expr '*' expr { FormulaOperator(3); }
    | expr '/' expr { FormulaOperator(4); }
    | expr '^' expr { FormulaOperator(5); }
    | '(' expr ')'
    | '-' expr %prec UMINUS { FormulaOperator(19); }
    | SIN '(' expr ')' { FormulaOperator(6); }
    | COS '(' expr ')' { FormulaOperator(7); }
    | TAN '(' expr ')' { FormulaOperator(8); }
    | ASIN '(' expr ')' { FormulaOperator(9); }
    | ACOS '(' expr ')' { FormulaOperator(10); }
    | ATAN '(' expr ')' { FormulaOperator(11); }
    | LOG10 '(' expr ')' { FormulaOperator(16); }
    | LN '(' expr ')' { FormulaOperator(17); }
    | SQRT '(' expr ')' { FormulaOperator(18); }
    | number { FormulaConstant($1.number); }
    | scalar_ref
    | range_ref { FormulaRangeOutsideAggregate(); }
    | AVG '(' range_ref ')' { FormulaOperator(15); }
    | SUM '(' range_ref ')' { FormulaOperator(14); }
    | MIN '(' range_ref ')' { FormulaOperator(13); }
    | MAX '(' range_ref ')' { FormulaOperator(12); }
    ;

range_ref
    : NAME_OPEN range_index_list { FormulaReference($1.text); }
    ;

range_index_list
    : index_range ']'
    | index_range ',' index_range ']'
    | index_range ',' index_expr ']'
    | index_expr ',' index_range ']'
    | index_range ',' index_range ',' index_range ']'
    | index_range ',' index_range ',' index_expr ']'
    | index_range ',' index_expr ',' index_range ']'
    | index_range ',' index_expr ',' index_expr ']'
    | index_expr ',' index_range ',' index_range ']'
    | index_expr ',' index_range ',' index_expr ']'
    | index_expr ',' index_expr ',' index_range ']'
    | index_range ',' index_range ',' index_range ',' index_range ']'
    | index_range ',' index_range ',' index_range ',' index_expr ']'
    | index_range ',' index_range ',' index_expr ',' index_range ']'
    | index_range ',' index_range ',' index_expr ',' index_expr ']'
    | index_range ',' index_expr ',' index_range ',' index_range ']'
    | index_range ',' index_expr ',' index_range ',' index_expr ']'
    | index_range ',' index_expr ',' index_expr ',' index_range ']'
    | index_range ',' index_expr ',' index_expr ',' index_expr ']'
    | index_expr ',' index_range ',' index_range ',' index_range ']'
    | index_expr ',' index_range ',' index_range ',' index_expr ']'
    | index_expr ',' index_range ',' index_expr ',' index_range ']'
    | index_expr ',' index_range ',' index_expr ',' index_expr ']'
    | index_expr ',' index_expr ',' index_range ',' index_range ']'
    | index_expr ',' index_expr ',' index_range ',' index_expr ']'
    | index_expr ',' index_expr ',' index_expr ',' index_range ']'
    ;

index_range
    : i_expr RANGE i_expr { FormulaIndexItem(1, 115, 0.0); FormulaEndPosition(); }
    | j_expr RANGE j_expr { FormulaIndexItem(2, 115, 0.0); FormulaEndPosition(); }
    | k_expr RANGE k_expr { FormulaIndexItem(3, 115, 0.0); FormulaEndPosition(); }
    | t_expr RANGE t_expr { FormulaIndexItem(0, 115, 0.0); FormulaEndPosition(); }
    ;

scalar_ref
    : NAME_OPEN index_list { FormulaReference($1.text); }
    ;

index_list
    : ']'
    | index_expr ']'
    | index_expr ',' index_expr ']'
    | index_expr ',' index_expr ',' index_expr ']'
    | index_expr ',' index_expr ',' index_expr ',' index_expr ']'
    ;

index_expr
    : i_expr { FormulaEndPosition(); }
    | j_expr { FormulaEndPosition(); }
    | k_expr { FormulaEndPosition(); }
    | t_expr { FormulaEndPosition(); }
    ;

i_expr
    : IDX_I { FormulaIndexItem(1, 100, 0.0); }
    | IDX_IN { FormulaIndexItem(1, 108, 0.0); }
    | IDX_I1 { FormulaIndexItem(1, 104, 0.0); }
    | '(' i_expr ')'
    | i_expr '+' i_expr { FormulaIndexItem(4, 113, 0.0); }
    | i_expr '-' i_expr { FormulaIndexItem(4, 114, 0.0); }
    | INTEGER { FormulaIndexItem(4, 112, $1.number); }
    | REAL { FormulaNonIntegerIndex(); }
    ;

j_expr
    : IDX_J { FormulaIndexItem(2, 101, 0.0); }
    | IDX_JN { FormulaIndexItem(2, 109, 0.0); }
    | IDX_J1 { FormulaIndexItem(2, 105, 0.0); }
    | '(' j_expr ')'
    | j_expr '+' j_expr { FormulaIndexItem(4, 113, 0.0); }
    | j_expr '-' j_expr { FormulaIndexItem(4, 114, 0.0); }
    | INTEGER { FormulaIndexItem(4, 112, $1.number); }
    | REAL { FormulaNonIntegerIndex(); }
    ;

k_expr
    : IDX_K { FormulaIndexItem(3, 102, 0.0); }
    | IDX_KN { FormulaIndexItem(3, 110, 0.0); }
    | IDX_K1 { FormulaIndexItem(3, 106, 0.0); }
    | '(' k_expr ')'
    | k_expr '+' k_expr { FormulaIndexItem(4, 113, 0.0); }
    | k_expr '-' k_expr { FormulaIndexItem(4, 114, 0.0); }
    | INTEGER { FormulaIndexItem(4, 112, $1.number); }
    | REAL { FormulaNonIntegerIndex(); }
    ;

t_expr
    : IDX_T { FormulaIndexItem(0, 103, 0.0); }
    | IDX_TN { FormulaIndexItem(0, 111, 0.0); }
    | IDX_T1 { FormulaIndexItem(0, 107, 0.0); }
    | '(' t_expr ')'
    | t_expr '+' t_expr { FormulaIndexItem(4, 113, 0.0); }
    | t_expr '-' t_expr { FormulaIndexItem(4, 114, 0.0); }
    | INTEGER { FormulaIndexItem(4, 112, $1.number); }
    | REAL { FormulaNonIntegerIndex(); }
    ;

number
    : REAL
    | INTEGER
    ;

%%

void formula_error(const char* message) {
    FormulaGrammarError(message);
}
