#!/usr/bin/env bash
# Every C++ file git tracks is as clang-format writes it with the project's .clang-format.
# Exit 77 (skipped) where clang-format or git is missing.
set -euo pipefail
cd "$1"
if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed: the formatting is not checked"
  exit 77
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "not a git checkout: the formatting is not checked"
  exit 77
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
