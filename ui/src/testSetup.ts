// Waits in the tests look for the thing itself; on a loaded machine it can
// take longer than the library's 1 s default to appear.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 10_000 });
