// One style for the TypeScript of ui/ and the scripts of e2e/ (whose config re-exports this one).
// Lines run to 120 columns: the codebase names things in full and reads better unwrapped.
export default {
  printWidth: 120,
};
