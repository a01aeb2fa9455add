// The page's lint rules. This package carries its own TypeScript 5 for the lint parser: the
// page compiles with TypeScript 7, whose package has no JavaScript API for typescript-eslint.
// The rules read syntax only (no type information), so the two compilers never need to agree
// on the project's settings.

import Module, { createRequire } from "node:module";

// npm hoists helpers of typescript-eslint (ts-api-utils) beside the page's TypeScript 7, which
// satisfies their loose version range; in this lint process every `require("typescript")`
// gets this package's TypeScript 5 instead.
const typescript5 = createRequire(import.meta.url).resolve("typescript");
const resolveFilename = Module._resolveFilename;
Module._resolveFilename = function (request, ...rest) {
  return request === "typescript" ? typescript5 : resolveFilename.call(this, request, ...rest);
};

const { default: js } = await import("@eslint/js");
const { default: reactHooks } = await import("eslint-plugin-react-hooks");
const { default: globals } = await import("globals");
const { default: tseslint } = await import("typescript-eslint");

const bridgeOnly = "Only src/bridge/ talks to the native bridge; call invoke() from there.";

export default tseslint.config(
  { ignores: ["out/", "dist/", "lint/", "public/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/consistent-type-imports": [
        "error",
        { fixStyle: "inline-type-imports", disallowTypeAnnotations: false },
      ],
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/bridge/**"],
    rules: {
      "no-restricted-globals": ["error", { name: "webkit", message: bridgeOnly }],
      "no-restricted-syntax": [
        "error",
        { selector: "MemberExpression[property.name='webkit']", message: bridgeOnly },
        { selector: "MemberExpression[property.value='webkit']", message: bridgeOnly },
      ],
    },
  },
  {
    files: ["**/*.test.{ts,tsx}", "src/testing/**", "vite.config.ts"],
    languageOptions: { globals: { ...globals.node } },
  },
);
