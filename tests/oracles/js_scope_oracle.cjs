// The JavaScript oracles of the scope analysis and the script analyses, in
// one node process. Run with NODE_PATH=/usr/share/nodejs (Debian's
// node-acorn, node-espree and node-eslint-scope; `require` honours
// NODE_PATH where ES-module `import` does not).
//
// Reads a JSON list on stdin; each item is a source text or
// {"source": text, "variables": [name, ...], "scope_start": index}. Writes a
// JSON list with, per item:
//   acorn:     true when acorn (module, latest) accepts the text, else its message
//   espree:    true when espree parses it as a module, else its message
//   through:   the global scope's `through` references, [name, start, end]
//   variables: {name: [[start, end], ...]}: the references of every variable
//              of that name in any scope (only in the scopes whose block
//              starts at scope_start, when given), concatenated
// All offsets are UTF-16 indices, as these parsers count.
'use strict';

const acorn = require('acorn');
const espree = require('espree');
const eslintScope = require('eslint-scope');

const input = JSON.parse(require('fs').readFileSync(0, 'utf8'));
const out = input.map((item) => {
  const source = typeof item === 'string' ? item : item.source;
  const wanted = typeof item === 'string' ? [] : item.variables || [];
  const scopeStart = typeof item === 'string' ? undefined : item.scope_start;
  const result = { acorn: true, espree: true, through: [], variables: {} };
  try {
    acorn.parse(source, { sourceType: 'module', ecmaVersion: 'latest' });
  } catch (error) {
    result.acorn = String(error.message);
  }
  let ast;
  try {
    ast = espree.parse(source, { sourceType: 'module', ecmaVersion: 'latest', range: true });
  } catch (error) {
    result.espree = String(error.message);
    return result;
  }
  const manager = eslintScope.analyze(ast, { sourceType: 'module', ecmaVersion: 2022 });
  const globalScope = manager.globalScope;
  result.through = globalScope.through.map((ref) => [ref.identifier.name, ref.identifier.range[0], ref.identifier.range[1]]);
  for (const name of wanted) {
    const refs = [];
    for (const scope of manager.scopes) {
      if (scopeStart !== undefined && scope.block.range[0] !== scopeStart) continue;
      for (const variable of scope.variables) {
        if (variable.name !== name) continue;
        for (const ref of variable.references) refs.push([ref.identifier.range[0], ref.identifier.range[1]]);
      }
    }
    result.variables[name] = refs;
  }
  return result;
});
process.stdout.write(JSON.stringify(out));
